// One row per way a read fails: the exact status and detailed text, and a
// record left all zero.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "expected_text.h"
#include "malformed_case.h"
#include "test_support.h"

namespace hdftest {
namespace {

using hdflib::Format;

// The bytes are made when the row's test runs, not when the table is built, so building the table
// writes no files. The lambda holds its own copy of make because it outlives this call.
FileMaker Content(std::function<Bytes()> make) {
  return [make](const TemporaryFolder& dir) { return WriteIn(dir, "file", make()); };
}

// Holds a copy of the bytes, as the row is used long after the table's initialiser has ended.
FileMaker Literal(Bytes bytes) {
  return Content([bytes] { return bytes; });
}

// Takes the characters as raw bytes. The rows write the first magic byte as \xD4 directly before a
// T, which is not a hexadecimal digit and so ends the escape.
FileMaker Text(const std::string& text) { return Literal(Bytes(text.begin(), text.end())); }

// A sample file of count blocks, changed by patch.
FileMaker Patched(Format format, std::size_t count, std::function<void(Bytes&)> patch) {
  // Captures by value, since the references to the caller's arguments would be gone by the time
  // the test runs. Each run starts from a fresh sample, so patches do not add up.
  return Content([=] {
    Bytes bytes = SampleBytes(format, count);
    patch(bytes);
    return bytes;
  });
}

// The first length bytes of the sample with 3 blocks. The length must not exceed the sample's
// size, because resize would then add zeros instead of cutting.
FileMaker Prefix(Format format, std::size_t length) {
  return Patched(format, 3, [length](Bytes& bytes) { bytes.resize(length); });
}

// Creates an empty file and extends it, so that a file beyond the size limit needs no buffer of
// that size in the test. The added range reads as zeros.
FileMaker SparseFile(std::uintmax_t size) {
  return [size](const TemporaryFolder& dir) {
    const std::string path = WriteIn(dir, "sparse", {});
    std::filesystem::resize_file(path, size);
    return path;
  };
}

// Pads a foreign magic with zeros to 32 bytes, so that the row tests recognition and not a short
// file. Length matters there: a file that stops within a valid magic is reported as truncated, as
// the MagicPrefix row shows.
Bytes WithMagic(Bytes magic) {
  magic.resize(32);
  return magic;
}

// The sample files of 3 blocks have payloads of 4, 6 and 8 bytes. HDF: the
// directory ends at 84, payloads at 84, 88 and 94, 102 bytes in all. IDD:
// records at 20, 44 and 70, the end record at 98, 114 bytes in all.
constexpr std::size_t kHdfSize = 102;
// Cutting here leaves three whole blocks and no end record. Changes to the end record count from
// here too: its block count is at + 4 and its file size at + 8.
constexpr std::size_t kIddEndAt = 98;
// The end record takes 114 - 98 = 16 bytes. Block 2 has its payload at 90, so the size 8 + 16 + 1
// = 25 used below would end at 115, one byte past the file.
constexpr std::size_t kIddSize = 114;

// Used where the cut leaves no block or end record to name; later cuts have more detailed texts.
const std::string kTruncated = "the file is truncated";
const std::string kNotRecognised = "the file is neither an HDF nor an IDD file";

// Builds the table, beginning with the platform's own rows. Most rows break one thing in a valid
// sample and reseal the checksum over it when that checksum would otherwise fail first. Rows with
// "Before" in their name leave two things wrong and so fix which check comes first; adding or
// moving a check in the reader can change the status they get.
std::vector<MalformedCase> MalformedCases() {
  const Format hdf = Format::kHdf;
  const Format idd = Format::kIdd;
  // The limit has 32 bits; the row below widens it before adding 1, so the sum is made in the
  // wider type.
  const std::uint32_t maxSize = HDF_MAX_FILE_SIZE;
  std::vector<MalformedCase> cases = FileSystemCases();
  cases.insert(
      cases.end(),
      {
          {"SparseFileOneByteOverTheLimit", SparseFile(std::uintmax_t{maxSize} + 1),
           HDF_E_TOO_LARGE, kTooLarge},
          // Recognition.
          {"EmptyFile", Literal({}), HDF_E_NOT_RECOGNISED, "the file is empty"},
          {"Text", Text("Provider;Kind;Tag\n1;1;140000\n"), HDF_E_NOT_RECOGNISED, kNotRecognised},
          {"Hdf4Magic", Literal(WithMagic({0x0E, 0x03, 0x13, 0x01})), HDF_E_NOT_RECOGNISED,
           kNotRecognised},
          {"Hdf5Magic", Literal(WithMagic({0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'})),
           HDF_E_NOT_RECOGNISED, kNotRecognised},
          {"MagicWithoutItsHighBit", Patched(hdf, 3, [](Bytes& b) { b[0] &= 0x7F; }),
           HDF_E_NOT_RECOGNISED, kNotRecognised},
          {"MagicAfterLineEndConversion",
           Patched(hdf, 3, [](Bytes& b) { b.insert(b.begin() + 6, '\r'); }), HDF_E_NOT_RECOGNISED,
           kNotRecognised},
          {"ShortFileUnlikeAMagic", Text("\xD4THDX"), HDF_E_NOT_RECOGNISED, kNotRecognised},
          // Version.
          {"HdfVersion2",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // The version is the only thing wrong once the header is resealed. The next
                     // row leaves the checksum stale and still expects the version error, so the
                     // version is judged first: a later version might keep its checksum elsewhere.
                     Put16(b, 8, 2);
                     ResealHdfHeader(b);
                   }),
           HDF_E_VERSION, "unsupported format version 2"},
          {"HdfVersionBeforeChecksum", Patched(hdf, 3, [](Bytes& b) { Put16(b, 8, 3); }),
           HDF_E_VERSION, "unsupported format version 3"},
          {"IddVersion0",
           Patched(idd, 3,
                   [](Bytes& b) {
                     // Versions below the supported one are refused like those above it.
                     Put16(b, 8, 0);
                     ResealIddHeader(b);
                   }),
           HDF_E_VERSION, "unsupported format version 0"},
          // Truncation.
          {"MagicPrefix", Text("\xD4TH"), HDF_E_TRUNCATED, kTruncated},
          {"IddMagicAlone", Prefix(idd, 8), HDF_E_TRUNCATED, kTruncated},
          {"HdfHeaderCut", Prefix(hdf, kHdfHeaderSize - 1), HDF_E_TRUNCATED, kTruncated},
          {"HdfDirectoryCut", Prefix(hdf, HdfEntryAt(2) + 5), HDF_E_TRUNCATED,
           "the file is truncated in its block directory"},
          {"HdfPayloadCut", Prefix(hdf, kHdfSize - 1), HDF_E_TRUNCATED,
           "the file is truncated: its header gives 102 bytes, it has 101"},
          {"IddHeaderCut", Prefix(idd, kIddHeaderSize - 1), HDF_E_TRUNCATED, kTruncated},
          {"IddRecordHeaderCut", Prefix(idd, kIddHeaderSize + 10), HDF_E_TRUNCATED,
           "the file is truncated in block 0"},
          {"IddWithoutEndRecord", Prefix(idd, kIddEndAt), HDF_E_TRUNCATED,
           "the file is truncated: it has no end record"},
          {"IddCutInsideARecordType", Prefix(idd, kIddEndAt + 2), HDF_E_TRUNCATED,
           "the file is truncated: it has no end record"},
          {"IddEndRecordCut", Prefix(idd, kIddSize - 4), HDF_E_TRUNCATED,
           "the file is truncated in its end record"},
          // Header checksums.
          {"HdfFileFlags", Patched(hdf, 3, [](Bytes& b) { b[12] ^= 0x01; }), HDF_E_HEADER_CHECKSUM,
           "checksum mismatch in the header"},
          {"HdfDirectoryTag", Patched(hdf, 3, [](Bytes& b) { b[HdfEntryAt(1) + 4] ^= 0x40; }),
           HDF_E_HEADER_CHECKSUM, "checksum mismatch in the header"},
          {"HdfChecksumBeforeDeclaredSize", Patched(hdf, 3, [](Bytes& b) { Put32(b, 16, 500); }),
           HDF_E_HEADER_CHECKSUM, "checksum mismatch in the header"},
          {"IddFileFlags", Patched(idd, 3, [](Bytes& b) { b[15] ^= 0x80; }), HDF_E_HEADER_CHECKSUM,
           "checksum mismatch in the header"},
          {"IddChecksumBeforeReservedField", Patched(idd, 3, [](Bytes& b) { Put16(b, 10, 1); }),
           HDF_E_HEADER_CHECKSUM, "checksum mismatch in the header"},
          {"IddEndRecord", Patched(idd, 3, [](Bytes& b) { b[kIddEndAt + 4] ^= 0x01; }),
           HDF_E_HEADER_CHECKSUM, "checksum mismatch in the end record"},
          // Block counts: 16 are accepted (see the round trip).
          {"Hdf17Blocks", Patched(hdf, 17, [](Bytes&) {}), HDF_E_TOO_MANY_BLOCKS,
           "the file has 17 blocks; at most 16 are supported"},
          {"HdfCountBeforeDirectorySize", Patched(hdf, 0, [](Bytes& b) { Put16(b, 10, 65535); }),
           HDF_E_TOO_MANY_BLOCKS, "the file has 65535 blocks; at most 16 are supported"},
          {"Idd17Blocks", Patched(idd, 17, [](Bytes&) {}), HDF_E_TOO_MANY_BLOCKS,
           "the file has more than 16 blocks"},
          // Block placement.
          {"HdfOffsetInsideTheDirectory",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // The directory of three entries ends at 84, so the offset becomes 83, its
                     // last byte. This is the nearest offset that still overlaps.
                     Put32(b, HdfEntryAt(0) + 8, HdfEntryAt(3) - 1);
                     ResealHdfHeader(b);
                   }),
           HDF_E_OUT_OF_RANGE, "block 0 overlaps the header"},
          {"HdfBlockOneBytePastTheEnd",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // Block 2 starts at 94 and has 8 bytes, ending at 102 with the file. A size
                     // of 9 makes it end at 103.
                     Put32(b, HdfEntryAt(2) + 12, 9);
                     ResealHdfHeader(b);
                   }),
           HDF_E_OUT_OF_RANGE, "block 2 lies beyond the end of the file"},
          {"HdfOffsetPlusSizeWrapsIn32Bits",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which is less than the file's
                     // 102 bytes. A bounds check on the wrapped sum would accept the block and
                     // then read far outside the file.
                     Put32(b, HdfEntryAt(1) + 8, 0xFFFFFFF0u);
                     Put32(b, HdfEntryAt(1) + 12, 0x20);
                     ResealHdfHeader(b);
                   }),
           HDF_E_OUT_OF_RANGE, "block 1 lies beyond the end of the file"},
          {"HdfLargestSize",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // Block 0 starts at 84, and 84 + 0xFFFFFFFF wraps to 83 in 32 bits. Here the
                     // offset is valid and the size alone causes the wrap.
                     Put32(b, HdfEntryAt(0) + 12, 0xFFFFFFFFu);
                     ResealHdfHeader(b);
                   }),
           HDF_E_OUT_OF_RANGE, "block 0 lies beyond the end of the file"},
          {"HdfPlacementBeforeChecksums",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // Damages the first payload byte, at 84, so that block 0 no longer matches
                     // its checksum.
                     b[HdfEntryAt(3)] ^= 0x01;
                     // Block 2 would now end at 94 + 100 = 194. The row expects this error
                     // although block 0 is damaged too, so the placement of the blocks is checked
                     // before the payload checksums.
                     Put32(b, HdfEntryAt(2) + 12, 100);
                     ResealHdfHeader(b);
                   }),
           HDF_E_OUT_OF_RANGE, "block 2 lies beyond the end of the file"},
          {"IddBlockOneBytePastTheEnd",
           Patched(idd, 3, [](Bytes& b) { Put32(b, IddRecordAt(b, 2) + 12, 8 + kIddEndSize + 1); }),
           HDF_E_OUT_OF_RANGE, "block 2 runs past the end of the file"},
          {"IddSizeWrapsIn32Bits",
           Patched(idd, 3, [](Bytes& b) { Put32(b, IddRecordAt(b, 0) + 12, 0xFFFFFFFFu); }),
           HDF_E_OUT_OF_RANGE, "block 0 runs past the end of the file"},
          // Block checksums.
          {"HdfPayloadByte", Patched(hdf, 3, [](Bytes& b) { b[kHdfSize - 1] ^= 0x01; }),
           HDF_E_BLOCK_CHECKSUM, "checksum mismatch in block 2"},
          {"HdfStoredBlockChecksum",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // The block's checksum is stored in its directory entry, which the header
                     // checksum covers. Without the reseal the row would stop at the header and
                     // not reach block 1.
                     b[HdfEntryAt(1) + 16] ^= 0x01;
                     ResealHdfHeader(b);
                   }),
           HDF_E_BLOCK_CHECKSUM, "checksum mismatch in block 1"},
          {"IddPayloadByte",
           Patched(idd, 3, [](Bytes& b) { b[IddRecordAt(b, 1) + kIddRecordHeaderSize] ^= 0x80; }),
           HDF_E_BLOCK_CHECKSUM, "checksum mismatch in block 1"},
          {"IddRecordTag", Patched(idd, 3, [](Bytes& b) { b[IddRecordAt(b, 0) + 8] ^= 0x01; }),
           HDF_E_BLOCK_CHECKSUM, "checksum mismatch in block 0"},
          // Impossible values.
          {"HdfTrailingData",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // The header is untouched and needs no reseal: it still gives 102 bytes while
                     // the file has 105, which leaves 3.
                     b.insert(b.end(), {0, 0, 0});
                   }),
           HDF_E_MALFORMED, "3 bytes of unexpected data after the end of the file"},
          {"HdfDeclaredSizeTooSmall",
           Patched(hdf, 3,
                   [](Bytes& b) {
                     // The header now gives 100 bytes and the file has 102, so 2 are left over.
                     // Block 2 also ends past the declared size, but the row expects the surplus
                     // to be reported, not the block.
                     Put32(b, 16, kHdfSize - 2);
                     ResealHdfHeader(b);
                   }),
           HDF_E_MALFORMED, "2 bytes of unexpected data after the end of the file"},
          {"IddReservedField",
           Patched(idd, 3,
                   [](Bytes& b) {
                     // The same change as in IddChecksumBeforeReservedField, this time resealed,
                     // so that the reader gets past the checksum to the field itself.
                     Put16(b, 10, 1);
                     ResealIddHeader(b);
                   }),
           HDF_E_MALFORMED, "the reserved field of the header is not 0"},
          {"IddEndRecordCountsTooMany",
           Patched(idd, 3,
                   [](Bytes& b) {
                     Put32(b, kIddEndAt + 4, 4);
                     // Index 3 is the end record, as the blocks are 0 to 2. Without the reseal the
                     // result would be the end record's checksum mismatch.
                     ResealIddRecord(b, 3);
                   }),
           HDF_E_MALFORMED, "the end record counts 4 blocks, the file has 3"},
          {"IddTrailingByte", Patched(idd, 3, [](Bytes& b) { b.push_back('\n'); }), HDF_E_MALFORMED,
           "1 byte of unexpected data after the end record"},
          {"IddEndRecordFileSize",
           Patched(idd, 3,
                   [](Bytes& b) {
                     // Only the stated size is wrong: the block count remains 3 and the file keeps
                     // its 114 bytes.
                     Put32(b, kIddEndAt + 8, 200);
                     ResealIddRecord(b, 3);
                   }),
           HDF_E_MALFORMED, "the end record gives a file size of 200 bytes, the file has 114"},
          {"IddUnknownRecord", Patched(idd, 3, [](Bytes& b) { b[IddRecordAt(b, 1)] = 'b'; }),
           HDF_E_MALFORMED, "unknown record at offset 44"},
      });
  return cases;
}

// Needs no members, since the row brings its own way to make the file.
class HdflibMalformed : public testing::TestWithParam<MalformedCase> {};

// Makes the row's file, reads it once and checks status, text and record together. The checks are
// not fatal, so a wrong status still shows the text that came with it.
TEST_P(HdflibMalformed, ReadFailsWithTheExactStatusAndText) {
  const MalformedCase& row = GetParam();
  // Has to live until the read is done, as the file lies inside this folder.
  const TemporaryFolder dir;
  const std::string path = row.file(dir);
  // Marked as skipped instead of passed, so that the report shows which rows did not run here.
  if (path.empty()) GTEST_SKIP() << "this machine cannot make the file of this row";

  const ReadResult read = ReadPath(path);
  EXPECT_EQ(read.status, row.status) << HDF_StatusText(read.status);
  // Not a plain comparison, because a row's text may contain kSystemWords where the system's own
  // wording, which varies, has to be accepted.
  EXPECT_TRUE(tablora::test::MatchesExpectedText(read.error, row.text))
      << read.error << "\nexpected: " << row.text;
  // Asking for the record of a failed read gives the same status again.
  EXPECT_EQ(read.infosStatus, row.status);
  EXPECT_TRUE(IsAllZero(read.infos));
}

// The row names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, HdflibMalformed, testing::ValuesIn(MalformedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hdftest
