/*
 * Computes CRC-32 checksums with zlib, either over a run of bytes or over a record that holds its
 * own checksum.
 */
#include "layout.h"

#include <zlib.h>

namespace hdflib::layout {

namespace {

std::uint32_t Extend(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  return static_cast<std::uint32_t>(crc32_z(crc, data, length));
}

}  // namespace

std::uint32_t Checksum(const std::uint8_t* data, std::size_t length) {
  return Extend(0, data, length);
}

std::uint32_t ChecksumAround(const std::uint8_t* record, std::size_t crcAt, std::size_t end) {
  const std::size_t resume = crcAt + kCrcSize;
  // The second run continues the first's CRC.
  return Extend(Checksum(record, crcAt), record + resume, end - resume);
}

}  // namespace hdflib::layout
