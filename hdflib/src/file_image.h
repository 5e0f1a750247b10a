// Reading a whole file into one low region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "low_region.h"

namespace hdflib {

struct FileImage {
  LowRegion region;
  std::size_t size = 0;  // bytes of the file at the start of the region

  std::span<const std::uint8_t> bytes() const { return {region.data(), size}; }
};

// Reads the file at path (a regular file, or a stream such as a pipe or a
// device) with read(2). Throws Failure with HDF_E_OPEN, HDF_E_READ,
// HDF_E_TOO_LARGE or HDF_E_ADDRESS_SPACE.
FileImage ReadFileImage(const char* path);

}  // namespace hdflib
