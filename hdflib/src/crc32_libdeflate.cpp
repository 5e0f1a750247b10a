#include <libdeflate.h>

#include <limits>

#include "crc32.h"

namespace hdflib {

// Measured on 64 MiB (bench/export.sh): a second thread made reading no
// faster, often slower.
const std::size_t kSplitCrc32From = std::numeric_limits<std::size_t>::max();

std::uint32_t ExtendCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return libdeflate_crc32(crc, data, length);
}

}  // namespace hdflib
