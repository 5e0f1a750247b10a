// The reason a read fails: an HDF_E_* status and its detailed text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace hdflib {

class Failure : public std::runtime_error {
 public:
  Failure(std::int32_t status, const std::string& text) : std::runtime_error(text), status_(status) {}
  std::int32_t status() const { return status_; }

 private:
  std::int32_t status_;
};

// Throws a Failure whose text is prefix, ": " and the system's reason for errnum.
[[noreturn]] void FailWithErrno(std::int32_t status, const std::string& prefix, int errnum);

}  // namespace hdflib
