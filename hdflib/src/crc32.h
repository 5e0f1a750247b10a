// The CRC-32 of the formats (zlib's crc32), from the fastest library the
// platform packages: crc32_libdeflate.cpp (Debian's libdeflate, with
// carry-less multiplication where the processor has it) or crc32_zlib.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hdflib {

// Extends crc, the CRC-32 of the bytes before data (0 for none), over
// length bytes at data.
std::uint32_t ExtendCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

// From this length on, a second core pays: the two halves are worked out at
// once and their CRCs combined. Never where the CRC keeps up with memory.
extern const std::size_t kSplitCrc32From;

}  // namespace hdflib
