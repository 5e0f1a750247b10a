// CRC-32 checksums, with long runs split over two cores.
#include "checksums.h"

#include <zlib.h>

#include <system_error>
#include <thread>

#include "layout.h"

namespace hdflib {

namespace {

// From this length on, a checksum is worked out in two halves at once, on
// two cores, and the halves' CRCs are combined.
constexpr std::size_t kParallelFrom = std::size_t{8} << 20;

std::uint32_t Extend(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  if (length < kParallelFrom) return static_cast<std::uint32_t>(crc32_z(crc, data, length));
  const std::size_t half = length / 2;
  uLong second = 0;
  std::thread worker;
  try {
    worker = std::thread([&] { second = crc32_z(0, data + half, length - half); });
  } catch (const std::system_error&) {  // no thread to be had: one after the other
    second = crc32_z(0, data + half, length - half);
  }
  const uLong first = crc32_z(crc, data, half);
  if (worker.joinable()) worker.join();
  return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(length - half)));
}

}  // namespace

std::uint32_t Checksum(const std::uint8_t* data, std::size_t length) {
  return Extend(0, data, length);
}

std::uint32_t ChecksumAround(const std::uint8_t* record, std::size_t crcAt, std::size_t end) {
  const std::size_t resume = crcAt + layout::kCrcSize;
  return Extend(Checksum(record, crcAt), record + resume, end - resume);
}

}  // namespace hdflib
