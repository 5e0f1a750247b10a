// Recognising and checking the bytes of an HDF or IDD file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "HDFlib.h"

namespace hdflib {

struct Decoded {
  std::uint16_t format = HDF_FORMAT_NONE;
  std::uint16_t version = 0;
  std::uint32_t fileFlags = 0;
  std::uint16_t blockCount = 0;
  // The first blockCount are valid; Data is left 0 for the caller to place.
  std::array<THDFBlock, HDF_MAX_BLOCKS> blocks{};
};

// Decodes a whole file (at most HDF_MAX_FILE_SIZE bytes); throws Failure
// with the status and text of the first check that fails, in the order
// docs/formats.md gives.
Decoded Decode(std::span<const std::uint8_t> file);

}  // namespace hdflib
