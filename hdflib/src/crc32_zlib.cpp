#include <zlib.h>

#include "crc32.h"

namespace hdflib {

// zlib's CRC runs at about 2 GB/s: from 8 MiB on, two cores pay.
const std::size_t kSplitCrc32From = std::size_t{8} << 20;

std::uint32_t ExtendCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return static_cast<std::uint32_t>(crc32_z(crc, data, length));
}

}  // namespace hdflib
