// The reason a read fails: an HDF_E_* status and its detailed text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "HDFlib.h"

namespace hdflib {

// The texts of the failures that name a limit, made from the limit.
#define HDFLIB_TEXT_OF_(value) #value
#define HDFLIB_TEXT_OF(value)  HDFLIB_TEXT_OF_(value)
inline constexpr char kTooLargeText[] =
    "the file is larger than " HDFLIB_TEXT_OF(HDF_MAX_FILE_SIZE_MIB) " MiB";
inline constexpr char kTooManyBlocksText[] = "more than " HDFLIB_TEXT_OF(HDF_MAX_BLOCKS) " blocks";

class Failure : public std::runtime_error {
 public:
  Failure(std::int32_t status, const std::string& text)
      : std::runtime_error(text), status_(status) {}
  std::int32_t Status() const { return status_; }

 private:
  std::int32_t status_;
};

// Throws a Failure whose text is prefix, ": " and the system's reason for errnum.
[[noreturn]] void FailWithErrno(std::int32_t status, const std::string& prefix, int errnum);

}  // namespace hdflib
