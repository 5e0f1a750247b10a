/*
 * Turns a File into the bytes of an HDF or IDD file, writes them to disk, and recomputes the
 * checksums of bytes already encoded. Both encoders first work out the checked total size,
 * allocate a buffer of exactly that size and fill it through raw pointers, so the size sum and the
 * writing steps must agree. A checksum is stored after the fields it covers. Mending walks the
 * same layouts in place, guided by the counts and sizes found in the bytes, and passes over or
 * stops at what does not fit.
 */
#include "hdflib/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "checksums.h"
#include "layout.h"

namespace hdflib {

namespace {

using namespace layout;

constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint32_t>::max();

// The file's total size, checked against the format's 32-bit fields.
std::uint32_t CheckedSize(const File& file, std::uint64_t fixedPart, std::uint64_t perBlock) {
  // Summed in 64 bits and checked after each block. Two blocks of 10 bytes make 24 + 2 * 20 + 20 =
  // 84 bytes as HDF, and 36 + 2 * 20 + 20 = 96 as IDD.
  std::uint64_t total = fixedPart;
  for (const Block& block : file.blocks) {
    total += perBlock + block.data.size();
    if (total > kMaxSize) throw std::length_error("the file would be larger than 4 GiB - 1 bytes");
  }
  return static_cast<std::uint32_t>(total);
}

void PutMagicAndVersion(std::uint8_t* header, const Magic& magic) {
  std::copy(magic.begin(), magic.end(), header);
  Store16(header + kVersionAt, kFormatVersion);
}

std::uint8_t* PutPayload(std::uint8_t* at, const Block& block) {
  return std::copy(block.data.begin(), block.data.end(), at);
}

std::vector<std::uint8_t> EncodeHdf(const File& file) {
  // Must come before the cast: 65536 blocks would become a count of 0.
  if (file.blocks.size() > hdf::kMaxEntries)
    throw std::length_error("an HDF file holds at most 65535 blocks");
  const auto count = static_cast<std::uint16_t>(file.blocks.size());
  const std::uint64_t payloadStart = hdf::DirectoryEnd(count);
  // The directory entries are already in payloadStart, hence 0 per block.
  const std::uint32_t size = CheckedSize(file, payloadStart, 0);
  std::vector<std::uint8_t> out(size);
  std::uint8_t* const bytes = out.data();

  PutMagicAndVersion(bytes, kHdfMagic);
  Store16(bytes + hdf::kCountAt, count);
  Store32(bytes + hdf::kFlagsAt, file.flags);
  Store32(bytes + hdf::kFileSizeAt, size);
  std::uint8_t* payload = bytes + payloadStart;
  for (std::size_t i = 0; i < count; ++i) {
    const Block& block = file.blocks[i];
    // The directory's end after i entries is where entry i starts: 24 for the first, 44 for the
    // second.
    std::uint8_t* entry = bytes + hdf::DirectoryEnd(i);
    entry[hdf::kKindAt] = block.kind;
    entry[hdf::kBlockFlagsAt] = block.flags;
    Store16(entry + hdf::kBlockVersionAt, block.version);
    Store32(entry + hdf::kTagAt, block.tag);
    // Payloads lie back to back in block order, so an empty block has the same offset as the one
    // after it.
    Store32(entry + hdf::kOffsetAt, static_cast<std::uint32_t>(payload - bytes));
    Store32(entry + hdf::kSizeAt, static_cast<std::uint32_t>(block.data.size()));
    Store32(entry + hdf::kPayloadCrcAt, Checksum(block.data.data(), block.data.size()));
    payload = PutPayload(payload, block);
  }
  // Covers the header and the whole directory, so it must follow the loop. The payloads are
  // covered through their checksums in the entries.
  Store32(bytes + hdf::kHeaderCrcAt, ChecksumAround(bytes, hdf::kHeaderCrcAt, payloadStart));
  return out;
}

// Writes one block record at record and returns where the next starts.
std::uint8_t* PutBlockRecord(std::uint8_t* record, const Block& block) {
  std::copy(idd::kBlockRecord.begin(), idd::kBlockRecord.end(), record);
  record[idd::kKindAt] = block.kind;
  record[idd::kBlockFlagsAt] = block.flags;
  Store16(record + idd::kBlockVersionAt, block.version);
  Store32(record + idd::kTagAt, block.tag);
  Store32(record + idd::kSizeAt, static_cast<std::uint32_t>(block.data.size()));
  std::uint8_t* next = PutPayload(record + idd::kBlockHeaderSize, block);
  // Covers the record's header and payload, so it comes last. With 5 bytes of payload, it takes
  // bytes 0 to 15 and 20 to 24.
  Store32(record + idd::kBlockCrcAt, ChecksumAround(record, idd::kBlockCrcAt, next - record));
  return next;
}

std::vector<std::uint8_t> EncodeIdd(const File& file) {
  const std::uint32_t size =
      CheckedSize(file, idd::kHeaderSize + idd::kEndSize, idd::kBlockHeaderSize);
  // The vector starts zeroed, which is what fills the header's reserved bytes.
  std::vector<std::uint8_t> out(size);
  std::uint8_t* const bytes = out.data();

  PutMagicAndVersion(bytes, kIddMagic);
  Store32(bytes + idd::kFlagsAt, file.flags);
  Store32(bytes + idd::kHeaderCrcAt, ChecksumAround(bytes, idd::kHeaderCrcAt, idd::kHeaderSize));
  std::uint8_t* record = bytes + idd::kHeaderSize;
  for (const Block& block : file.blocks) record = PutBlockRecord(record, block);
  std::copy(idd::kEndRecord.begin(), idd::kEndRecord.end(), record);
  Store32(record + idd::kEndCountAt, static_cast<std::uint32_t>(file.blocks.size()));
  Store32(record + idd::kEndFileSizeAt, size);
  Store32(record + idd::kEndCrcAt, ChecksumAround(record, idd::kEndCrcAt, idd::kEndSize));
  return out;
}

// Stores the checksum of the record at bytes[at] that keeps its CRC at crcAt
// and ends at end.
void Seal(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t crcAt, std::size_t end) {
  // end counts from the start of the file, but ChecksumAround wants it from the record's start: a
  // record from 20 to 45 passes 25.
  Store32(&bytes[at + crcAt], ChecksumAround(&bytes[at], crcAt, end - at));
}

void MendHdf(std::vector<std::uint8_t>& file) {
  if (file.size() < hdf::kHeaderSize) return;
  const std::uint64_t directoryEnd = hdf::DirectoryEnd(Load16(&file[hdf::kCountAt]));
  if (directoryEnd > file.size()) return;
  for (std::size_t entry = hdf::kHeaderSize; entry < directoryEnd; entry += hdf::kEntrySize) {
    const std::uint64_t offset = Load32(&file[entry + hdf::kOffsetAt]);
    const std::uint32_t size = Load32(&file[entry + hdf::kSizeAt]);
    // offset is 64-bit, so the sum cannot wrap. An entry that points outside the file keeps its
    // checksum, and the others are still mended.
    if (offset + size > file.size()) continue;
    Store32(&file[entry + hdf::kPayloadCrcAt], Checksum(file.data() + offset, size));
  }
  // Last, because the directory it covers has just changed.
  Seal(file, 0, hdf::kHeaderCrcAt, directoryEnd);
}

void MendIdd(std::vector<std::uint8_t>& file) {
  if (file.size() < idd::kHeaderSize) return;
  Seal(file, 0, idd::kHeaderCrcAt, idd::kHeaderSize);
  std::size_t pos = idd::kHeaderSize;
  // pos never passes file.size(), so the subtraction cannot wrap, and each round moves it on by at
  // least 20 bytes.
  while (file.size() - pos >= idd::kBlockHeaderSize &&
         std::equal(idd::kBlockRecord.begin(), idd::kBlockRecord.end(), &file[pos])) {
    const std::uint64_t end =
        std::uint64_t{pos} + idd::kBlockHeaderSize + Load32(&file[pos + idd::kSizeAt]);
    if (end > file.size()) return;
    Seal(file, pos, idd::kBlockCrcAt, end);
    pos = static_cast<std::size_t>(end);
  }
  // A 16-byte end record at the end of the file leaves fewer than 20 bytes, which already ends the
  // loop above.
  if (file.size() - pos >= idd::kEndSize) Seal(file, pos, idd::kEndCrcAt, pos + idd::kEndSize);
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, const Magic& magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

// The magics differ, so at most one call applies; bytes that start with neither stay as they are.
void MendChecksums(std::vector<std::uint8_t>& bytes) {
  if (StartsWith(bytes, kHdfMagic)) MendHdf(bytes);
  if (StartsWith(bytes, kIddMagic)) MendIdd(bytes);
}

std::vector<std::uint8_t> Encode(const File& file) {
  return file.format == Format::kHdf ? EncodeHdf(file) : EncodeIdd(file);
}

void WriteFile(const std::string& path, const File& file) {
  // Encoded before the file is opened, so a File that is too large throws without emptying an
  // existing file.
  const std::vector<std::uint8_t> bytes = Encode(file);
  // Binary mode: the bytes as they are, on every system.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr)
    throw std::system_error(errno, std::generic_category(), "cannot create " + path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Kept now because fclose may change errno.
  const int error = errno;
  // fclose writes out what is still buffered, so its failure counts as a failed write. It stands
  // first in the condition so that the file is closed even after a short write.
  if (std::fclose(out) != 0 || !written)
    throw std::system_error(written ? errno : error, std::generic_category(),
                            "cannot write " + path);
}

}  // namespace hdflib
