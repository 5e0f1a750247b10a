// The CRC-32 checksums that protect every part of both formats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hdflib {

// CRC-32 (zlib's crc32) of length bytes. Where the platform's CRC is slow
// (kSplitCrc32From), long runs are worked out in two halves at once on two
// cores and their CRCs combined.
std::uint32_t Checksum(const std::uint8_t* data, std::size_t length);

// The checksum of a header or record that stores its own CRC at crcAt:
// the CRC-32 of record[0, crcAt) followed by record[crcAt + 4, end).
std::uint32_t ChecksumAround(const std::uint8_t* record, std::size_t crcAt, std::size_t end);

}  // namespace hdflib
