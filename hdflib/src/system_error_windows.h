// Windows' error codes as the reasons in HDFlib's texts.
#pragma once

#include <cstdint>
#include <string>

namespace hdflib {

// Throws a Failure whose text is prefix, ": " and the reason for code: in
// Linux's words where Linux has the same reason ("No such file or
// directory", "Permission denied", "Cannot allocate memory"), else
// in Windows' own (tablora::winsys::ErrorText).
[[noreturn]] void FailWithSystemError(std::int32_t status, const std::string& prefix,
                                      unsigned long code);

}  // namespace hdflib
