/*
 * Turns the bytes of a whole file into a Decoded record, or throws a Failure at the first check
 * that does not hold. Decode picks the path by the leading magic bytes. The HDF path takes its
 * block count from the header and checks directory, placement and payloads in turn, while the IDD
 * path walks one record after another until an end record confirms the count and the file size.
 * Lengths are compared with the file before the bytes they cover are read, so the order of the
 * checks keeps reads within the span.
 */
#include "decoder.h"

#include <algorithm>
#include <string>

#include "checksums.h"
#include "failure.h"
#include "layout.h"

namespace hdflib {

namespace {

using Bytes = std::span<const std::uint8_t>;
using namespace layout;

[[noreturn]] void Fail(std::int32_t status, const std::string& text) {
  throw Failure(status, text);
}

// The detail follows the fixed text directly, so callers bring their own separator, as in " in its
// end record" or ": it has no end record".
[[noreturn]] void FailTruncated(const std::string& detail = {}) {
  Fail(HDF_E_TRUNCATED, "the file is truncated" + detail);
}

std::string BlockName(std::size_t index) { return "block " + std::to_string(index); }

// "1 byte", "2 bytes".
std::string Count(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void CheckVersion(std::uint16_t version) {
  if (version != kFormatVersion)
    Fail(HDF_E_VERSION, "unsupported format version " + std::to_string(version));
}

void CheckNoTrailingData(std::uint64_t extra, const char* where) {
  if (extra > 0) Fail(HDF_E_MALFORMED, Count(extra, "byte") + " of unexpected data after " + where);
}

void CheckBlockChecksum(std::uint32_t stored, std::uint32_t computed, std::size_t index) {
  if (stored != computed) Fail(HDF_E_BLOCK_CHECKSUM, "checksum mismatch in " + BlockName(index));
}

bool StartsWith(Bytes file, const Magic& magic) {
  return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
}

// An empty file passes this test too, so Decode rules it out first.
bool IsPrefixOf(Bytes file, const Magic& magic) {
  return file.size() <= magic.size() && std::equal(file.begin(), file.end(), magic.begin());
}

// --- HDF: header, directory, payloads --------------------------------------

THDFBlock ReadEntry(const std::uint8_t* entry) {
  THDFBlock block{};
  block.Kind = entry[hdf::kKindAt];
  block.Flags = entry[hdf::kBlockFlagsAt];
  block.Version = Load16(entry + hdf::kBlockVersionAt);
  block.Tag = Load32(entry + hdf::kTagAt);
  block.Offset = Load32(entry + hdf::kOffsetAt);
  block.Size = Load32(entry + hdf::kSizeAt);
  return block;
}

// With 100 bytes declared, a 99-byte file is truncated and a 103-byte file is malformed. The
// subtraction cannot wrap, because a larger declared size has already thrown.
void CheckDeclaredSize(std::uint32_t declared, std::size_t actual) {
  if (declared > actual) {
    FailTruncated(": its header gives " + Count(declared, "byte") + ", it has " +
                  std::to_string(actual));
  }
  CheckNoTrailingData(actual - declared, "the end of the file");
}

void CheckPlacement(const THDFBlock& block, std::size_t index, std::uint64_t payloadStart,
                    std::size_t fileSize) {
  if (block.Offset < payloadStart)
    Fail(HDF_E_OUT_OF_RANGE, BlockName(index) + " overlaps the header");
  // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass.
  if (std::uint64_t{block.Offset} + block.Size > fileSize) {
    Fail(HDF_E_OUT_OF_RANGE, BlockName(index) + " lies beyond the end of the file");
  }
}

Decoded DecodeHdf(Bytes file) {
  const std::uint8_t* bytes = file.data();
  if (file.size() < hdf::kHeaderSize) FailTruncated();
  const std::uint16_t version = Load16(bytes + kVersionAt);
  CheckVersion(version);
  const std::uint16_t count = Load16(bytes + hdf::kCountAt);
  // The count is used before the checksum can confirm it, so it is bounded here; it later indexes
  // the fixed array of blocks.
  if (count > HDF_MAX_BLOCKS) {
    Fail(HDF_E_TOO_MANY_BLOCKS, "the file has " + std::to_string(count) + " blocks; at most " +
                                    std::to_string(HDF_MAX_BLOCKS) + " are supported");
  }
  const std::uint64_t payloadStart = hdf::DirectoryEnd(count);
  if (file.size() < payloadStart) FailTruncated(" in its block directory");
  // Covers the header and the whole directory except the stored CRC itself, so a damaged entry
  // fails here before it is decoded.
  if (Load32(bytes + hdf::kHeaderCrcAt) != ChecksumAround(bytes, hdf::kHeaderCrcAt, payloadStart)) {
    Fail(HDF_E_HEADER_CHECKSUM, "checksum mismatch in the header");
  }
  CheckDeclaredSize(Load32(bytes + hdf::kFileSizeAt), file.size());

  Decoded decoded{HDF_FORMAT_HDF, version, Load32(bytes + hdf::kFlagsAt), count};
  for (std::size_t i = 0; i < count; ++i) {
    // The end of a directory with i entries is also where entry i starts.
    decoded.blocks[i] = ReadEntry(bytes + hdf::DirectoryEnd(i));
    CheckPlacement(decoded.blocks[i], i, payloadStart, file.size());
  }
  // A second pass, so that every placement is checked before any payload is read: a misplaced
  // block 2 is reported ahead of a damaged block 0.
  for (std::size_t i = 0; i < count; ++i) {
    const THDFBlock& block = decoded.blocks[i];
    const std::uint32_t stored = Load32(bytes + hdf::DirectoryEnd(i) + hdf::kPayloadCrcAt);
    CheckBlockChecksum(stored, Checksum(bytes + block.Offset, block.Size), i);
  }
  return decoded;
}

// --- IDD: header, block records, end record --------------------------------

bool HasType(const std::uint8_t* record, const idd::RecordType& type) {
  return std::equal(type.begin(), type.end(), record);
}

// Checks the block record at pos, adds it to decoded and returns where the
// next record starts.
std::size_t ReadBlockRecord(Bytes file, std::size_t pos, Decoded& decoded) {
  const std::size_t index = decoded.blockCount;
  // Must come before the slot is used: 16 blocks fill the array, and a 17th record ends here.
  if (index == HDF_MAX_BLOCKS) {
    Fail(HDF_E_TOO_MANY_BLOCKS,
         "the file has more than " + std::to_string(HDF_MAX_BLOCKS) + " blocks");
  }
  // The difference cannot wrap: pos starts after the checked header and moves only to an end
  // already found to lie within the file.
  if (file.size() - pos < idd::kBlockHeaderSize) FailTruncated(" in " + BlockName(index));
  const std::uint8_t* record = file.data() + pos;
  const std::uint32_t size = Load32(record + idd::kSizeAt);
  const std::uint64_t end = std::uint64_t{pos} + idd::kBlockHeaderSize + size;
  if (end > file.size())
    Fail(HDF_E_OUT_OF_RANGE, BlockName(index) + " runs past the end of the file");
  const std::size_t recordSize = idd::kBlockHeaderSize + size;
  // The CRC spans the record's header and data together, so it also covers the kind, tag and size.
  CheckBlockChecksum(Load32(record + idd::kBlockCrcAt),
                     ChecksumAround(record, idd::kBlockCrcAt, recordSize), index);

  THDFBlock& block = decoded.blocks[index];
  block.Kind = record[idd::kKindAt];
  block.Flags = record[idd::kBlockFlagsAt];
  block.Version = Load16(record + idd::kBlockVersionAt);
  block.Tag = Load32(record + idd::kTagAt);
  block.Offset = static_cast<std::uint32_t>(pos + idd::kBlockHeaderSize);
  block.Size = size;
  ++decoded.blockCount;
  return static_cast<std::size_t>(end);
}

// Trailing bytes are ruled out before the sizes are compared, so a byte appended to a file is
// reported as unexpected data, not as a wrong file size.
void CheckEndRecord(Bytes file, std::size_t pos, const Decoded& decoded) {
  if (file.size() - pos < idd::kEndSize) FailTruncated(" in its end record");
  const std::uint8_t* record = file.data() + pos;
  if (Load32(record + idd::kEndCrcAt) != ChecksumAround(record, idd::kEndCrcAt, idd::kEndSize)) {
    Fail(HDF_E_HEADER_CHECKSUM, "checksum mismatch in the end record");
  }
  const std::uint32_t counted = Load32(record + idd::kEndCountAt);
  if (counted != decoded.blockCount) {
    Fail(HDF_E_MALFORMED, "the end record counts " + Count(counted, "block") + ", the file has " +
                              std::to_string(decoded.blockCount));
  }
  CheckNoTrailingData(file.size() - pos - idd::kEndSize, "the end record");
  const std::uint32_t declared = Load32(record + idd::kEndFileSizeAt);
  if (declared != file.size()) {
    Fail(HDF_E_MALFORMED, "the end record gives a file size of " + Count(declared, "byte") +
                              ", the file has " + std::to_string(file.size()));
  }
}

Decoded DecodeIdd(Bytes file) {
  const std::uint8_t* bytes = file.data();
  if (file.size() < idd::kHeaderSize) FailTruncated();
  const std::uint16_t version = Load16(bytes + kVersionAt);
  CheckVersion(version);
  if (Load32(bytes + idd::kHeaderCrcAt) !=
      ChecksumAround(bytes, idd::kHeaderCrcAt, idd::kHeaderSize)) {
    Fail(HDF_E_HEADER_CHECKSUM, "checksum mismatch in the header");
  }
  if (Load16(bytes + idd::kReservedAt) != 0)
    Fail(HDF_E_MALFORMED, "the reserved field of the header is not 0");

  Decoded decoded{HDF_FORMAT_IDD, version, Load32(bytes + idd::kFlagsAt), 0};
  std::size_t pos = idd::kHeaderSize;
  // Ends at the end record or by a throw: each block record moves pos forward by at least its
  // header.
  for (;;) {
    if (file.size() - pos < idd::kBlockRecord.size()) FailTruncated(": it has no end record");
    const std::uint8_t* record = bytes + pos;
    if (HasType(record, idd::kEndRecord)) {
      CheckEndRecord(file, pos, decoded);
      return decoded;
    }
    if (!HasType(record, idd::kBlockRecord))
      Fail(HDF_E_MALFORMED, "unknown record at offset " + std::to_string(pos));
    pos = ReadBlockRecord(file, pos, decoded);
  }
}

}  // namespace

Decoded Decode(Bytes file) {
  if (StartsWith(file, kHdfMagic)) return DecodeHdf(file);
  if (StartsWith(file, kIddMagic)) return DecodeIdd(file);
  if (file.empty()) Fail(HDF_E_NOT_RECOGNISED, "the file is empty");
  // A file cut within its magic bytes is reported as truncated, not as unrecognised.
  if (IsPrefixOf(file, kHdfMagic) || IsPrefixOf(file, kIddMagic)) FailTruncated();
  Fail(HDF_E_NOT_RECOGNISED, "the file is neither an HDF nor an IDD file");
}

}  // namespace hdflib
