// The byte layout of HDF and IDD files (see docs/formats.md), shared by the
// reader and the writer. All integers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hdflib::layout {

using Magic = std::array<std::uint8_t, 8>;
inline constexpr Magic kHdfMagic{0xD4, 'T', 'H', 'D', 'F', '\r', '\n', 0x1A};
inline constexpr Magic kIddMagic{0xD4, 'T', 'I', 'D', 'D', '\r', '\n', 0x1A};

// The one version of both formats.
inline constexpr std::uint16_t kFormatVersion = 1;

// Both formats start with the magic and the 2-byte format version.
inline constexpr std::size_t kVersionAt = 8;

// Every checksum is a 4-byte CRC-32.
inline constexpr std::size_t kCrcSize = 4;

namespace hdf {
// File header.
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kCountAt = 10;
inline constexpr std::size_t kFlagsAt = 12;
inline constexpr std::size_t kFileSizeAt = 16;
inline constexpr std::size_t kHeaderCrcAt = 20;
// One directory entry; the directory follows the header.
inline constexpr std::size_t kEntrySize = 20;
inline constexpr std::size_t kKindAt = 0;
inline constexpr std::size_t kBlockFlagsAt = 1;
inline constexpr std::size_t kBlockVersionAt = 2;
inline constexpr std::size_t kTagAt = 4;
inline constexpr std::size_t kOffsetAt = 8;
inline constexpr std::size_t kSizeAt = 12;
inline constexpr std::size_t kPayloadCrcAt = 16;
// The most entries the 16-bit count allows.
inline constexpr std::size_t kMaxEntries = 0xFFFF;

// Where the directory ends and the payload area starts.
constexpr std::uint64_t DirectoryEnd(std::uint64_t count) {
  return kHeaderSize + count * kEntrySize;
}
}  // namespace hdf

namespace idd {
// File header.
inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kReservedAt = 10;
inline constexpr std::size_t kFlagsAt = 12;
inline constexpr std::size_t kHeaderCrcAt = 16;
// Every record starts with its 4-byte type.
using RecordType = std::array<std::uint8_t, 4>;
inline constexpr RecordType kBlockRecord{'B', 'L', 'C', 'K'};
inline constexpr RecordType kEndRecord{'E', 'N', 'D', ' '};
// Block record header; the payload follows it.
inline constexpr std::size_t kBlockHeaderSize = 20;
inline constexpr std::size_t kKindAt = 4;
inline constexpr std::size_t kBlockFlagsAt = 5;
inline constexpr std::size_t kBlockVersionAt = 6;
inline constexpr std::size_t kTagAt = 8;
inline constexpr std::size_t kSizeAt = 12;
inline constexpr std::size_t kBlockCrcAt = 16;
// End record, always the last.
inline constexpr std::size_t kEndSize = 16;
inline constexpr std::size_t kEndCountAt = 4;
inline constexpr std::size_t kEndFileSizeAt = 8;
inline constexpr std::size_t kEndCrcAt = 12;
}  // namespace idd

inline std::uint16_t Load16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void Store16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void Store32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace hdflib::layout
