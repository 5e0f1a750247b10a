// CRC-32 checksums, with long runs split over two cores where that pays.
// The CRC itself is the platform's (crc32.h); zlib combines the halves.
#include "checksums.h"

#include <zlib.h>

#include <system_error>
#include <thread>

#include "crc32.h"
#include "layout.h"

namespace hdflib {

namespace {

std::uint32_t Extend(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  if (length < kSplitCrc32From) return ExtendCrc32(crc, data, length);
  const std::size_t half = length / 2;
  std::uint32_t second = 0;
  std::thread worker;
  try {
    worker = std::thread([&] { second = ExtendCrc32(0, data + half, length - half); });
  } catch (const std::system_error&) {  // no thread to be had: one after the other
    second = ExtendCrc32(0, data + half, length - half);
  }
  const std::uint32_t first = ExtendCrc32(crc, data, half);
  if (worker.joinable()) worker.join();
  return static_cast<std::uint32_t>(
      crc32_combine(first, second, static_cast<z_off_t>(length - half)));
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
