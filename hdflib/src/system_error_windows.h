// Windows' error codes as the reasons in HDFlib's texts.
#pragma once

#include <cstdint>
#include <string>

namespace hdflib {

// Windows' message for code (a GetLastError value) in UTF-8, without its
// final full stop and line end, as strerror words a reason on Linux.
std::string SystemText(unsigned long code);

// Throws a Failure whose text is prefix, ": " and the reason for code: in
// Linux's words where Linux has the same reason ("No such file or
// directory", "Permission denied", "Cannot allocate memory"), else
// SystemText(code).
[[noreturn]] void FailWithSystemError(std::int32_t status, const std::string& prefix, unsigned long code);

}  // namespace hdflib
