// The writer's bytes (checked against hand-made files) and the round trip
// writer -> HDF_Read for every field of the record.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "test_support.h"

namespace hdftest {
namespace {

using hdflib::Block;
using hdflib::File;
using hdflib::Format;

// Two blocks, file flags 7: the worked example of docs/formats.md, whose
// bytes were made without the writer.
File WorkedExample(Format format) {
  // The two blocks differ in every field and in payload length, and their kinds run 2, 1, so a
  // swapped field or a reordered block changes the bytes.
  return File{
      format,
      7,
      {Block{2, 0x100000, {0x01, 0x2C}, 0x00, 1}, Block{1, 0x140000, {0xFF, 0xFF, 0x0A}, 0x80, 2}}};
}

TEST(HdflibWriter, EncodesTheWorkedHdfExample) {
  const Bytes expected{
      0xD4, 0x54, 0x48, 0x44, 0x46, 0x0D, 0x0A, 0x1A, 0x01, 0x00, 0x02, 0x00, 0x07, 0x00,
      0x00, 0x00, 0x45, 0x00, 0x00, 0x00, 0x47, 0xFC, 0x65, 0xB4, 0x02, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x10, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x5D, 0x4F,
      0x1A, 0x6A, 0x01, 0x80, 0x02, 0x00, 0x00, 0x00, 0x14, 0x00, 0x42, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x93, 0xF9, 0x28, 0x32, 0x01, 0x2C, 0xFF, 0xFF, 0x0A,
  };
  EXPECT_EQ(hdflib::Encode(WorkedExample(Format::kHdf)), expected);
}

TEST(HdflibWriter, EncodesTheWorkedIddExample) {
  const Bytes expected{
      0xD4, 0x54, 0x49, 0x44, 0x44, 0x0D, 0x0A, 0x1A, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00,
      0x00, 0x00, 0x16, 0xF1, 0x50, 0xBD, 0x42, 0x4C, 0x43, 0x4B, 0x02, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0x03, 0xDE, 0x63, 0x01, 0x2C,
      0x42, 0x4C, 0x43, 0x4B, 0x01, 0x80, 0x02, 0x00, 0x00, 0x00, 0x14, 0x00, 0x03, 0x00,
      0x00, 0x00, 0xCB, 0x61, 0xC0, 0x68, 0xFF, 0xFF, 0x0A, 0x45, 0x4E, 0x44, 0x20, 0x02,
      0x00, 0x00, 0x00, 0x51, 0x00, 0x00, 0x00, 0xA5, 0x7E, 0x1F, 0x73,
  };
  EXPECT_EQ(hdflib::Encode(WorkedExample(Format::kIdd)), expected);
}

// 65535 is the most a 16-bit count can hold; 65536 would wrap to 0. The blocks are default-made
// with no payload, so the accepted file is just its header and entries.
TEST(HdflibWriter, RefusesMoreBlocksThanTheHdfCountHolds) {
  const File tooMany{Format::kHdf, 0, std::vector<Block>(65536)};
  EXPECT_THROW(hdflib::Encode(tooMany), std::length_error);
  const File most{Format::kHdf, 0, std::vector<Block>(65535)};
  EXPECT_EQ(hdflib::Encode(most).size(), kHdfHeaderSize + 65535 * kHdfEntrySize);
}

TEST(HdflibWriter, WriteFileStoresTheEncodedBytes) {
  const TemporaryFolder dir;
  const File file = SampleFile(Format::kIdd, 3);
  hdflib::WriteFile(dir.Path() + "/sample.idd", file);
  const ReadResult read = ReadPath(dir.Path() + "/sample.idd");
  ASSERT_GT(read.status, 0) << read.error;
  EXPECT_EQ(read.infos.FileSize, hdflib::Encode(file).size());
}

TEST(HdflibWriter, WriteFileReportsTheSystemError) {
  try {
    hdflib::WriteFile("/nonexistent-folder/sample.hdf", SampleFile(Format::kHdf, 1));
    // Reached only when WriteFile returns normally. An exception of another type passes the
    // handler below and fails the test through gtest.
    FAIL() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_NE(std::string(error.what()).find("/nonexistent-folder/sample.hdf"), std::string::npos);
  }
}

// --- Round trip -------------------------------------------------------------

struct RoundTripCase {
  // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
  // digits or underscores.
  const char* name;
  std::uint32_t fileFlags;
  std::vector<Block> blocks;
};

// Repeatable pseudo-random bytes: the same size and seed give the same payload. The arithmetic
// wraps modulo 2^32, and the odd multiplier gives each seed its own starting state. Each byte is
// the top one of the state, as the low bits of such a generator repeat after short periods. Seed 0
// starts at state 1, steps to 1015568748 and yields 0x3C first.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<Block> sixteen;
  for (std::uint8_t i = 0; i < 16; ++i) {
    // Every field depends on i, so a descriptor filled from the wrong block is noticed. Block 5
    // gets kind 0x55, tag 0x140005, 15 bytes, flags 0xF5 and version 0x5005. The factors keep i =
    // 15 in range: 15 * 17 is 0xFF and 15 * 4097 is 0xF00F. Block 0 has an empty payload.
    sixteen.push_back(Block{static_cast<std::uint8_t>(i * 17), 0x140000u + i, Pattern(i * 3u, i),
                            static_cast<std::uint8_t>(0xF0 ^ i),
                            static_cast<std::uint16_t>(i * 4097)});
  }
  return {
      {"NoBlocks", 0, {}},
      {"OneBlock", 1, {Block{1, 0x140000, Pattern(48, 1), 0, 1}}},
      {"SixteenBlocks", 0x80000001u, sixteen},
      {"EmptyPayload", 0, {Block{1, 0x140000, {}, 0, 0}}},
      {"EmptyPayloadBetweenOthers",
       0,
       {Block{2, 1, Pattern(5, 2), 0, 0}, Block{3, 2, {}, 0, 0}, Block{4, 3, Pattern(7, 3), 0, 0}}},
      {"OneBytePayload", 0, {Block{1, 0x140000, {0xFF}, 0, 0}}},
      // Large enough for the huge-page region and the checksum in two halves.
      {"LargePayload",
       0,
       {Block{1, 1, Pattern(9 * 1024 * 1024 + 3, 4), 0, 0}, Block{2, 2, Pattern(9, 5), 0, 0}}},
      {"LargestFieldValues", 0xFFFFFFFFu, {Block{0xFF, 0xFFFFFFFFu, Pattern(3, 6), 0xFF, 0xFFFF}}},
      {"SmallestFieldValues", 0, {Block{0, 0, Pattern(3, 7), 0, 0}}},
  };
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTripCase. Without it a failure would print the case as raw bytes.
void PrintTo(const RoundTripCase& testCase, std::ostream* out) { *out << testCase.name; }

class HdflibRoundTrip : public testing::TestWithParam<std::tuple<RoundTripCase, Format>> {};

TEST_P(HdflibRoundTrip, ReadGivesBackWhatWasWritten) {
  const auto& [testCase, format] = GetParam();
  const File file{format, testCase.fileFlags, testCase.blocks};
  const Bytes encoded = hdflib::Encode(file);
  const TemporaryFolder dir;
  // The name has no extension, so the format reported below cannot come from it.
  const ReadResult read = ReadPath(WriteIn(dir, "file", encoded));

  ASSERT_GT(read.status, 0) << read.error;
  ASSERT_EQ(read.infosStatus, HDF_OK);
  EXPECT_EQ(read.error, "");
  const THDFInfos& infos = read.infos;
  // A literal and not a sizeof, so that a change of the record's size fails here.
  EXPECT_EQ(infos.RecordSize, 348u);
  EXPECT_EQ(infos.Format, format == Format::kHdf ? HDF_FORMAT_HDF : HDF_FORMAT_IDD);
  EXPECT_EQ(infos.Version, 1);
  EXPECT_EQ(infos.FileSize, encoded.size());
  EXPECT_EQ(infos.Handle, read.status);
  EXPECT_EQ(infos.FileFlags, testCase.fileFlags);
  EXPECT_EQ(infos.Capacity, HDF_MAX_BLOCKS);
  // Fatal, because the loop below uses one index for both the record's blocks and the case's.
  ASSERT_EQ(infos.BlockCount, testCase.blocks.size());

  // Data points at the payload inside one image of the whole file.
  const std::uint32_t imageBase =
      infos.BlockCount > 0 ? infos.Blocks[0].Data - infos.Blocks[0].Offset : 0;
  std::uint32_t dataSize = 0;
  for (std::size_t i = 0; i < infos.BlockCount; ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    const THDFBlock& got = infos.Blocks[i];
    const Block& want = testCase.blocks[i];
    EXPECT_EQ(got.Kind, want.kind);
    EXPECT_EQ(got.Flags, want.flags);
    EXPECT_EQ(got.Version, want.version);
    EXPECT_EQ(got.Tag, want.tag);
    ASSERT_EQ(got.Size, want.data.size());
    // Guards the slice taken from encoded below, whose iterators must not pass its end. The sum is
    // made in 64 bits, as in 32 it could wrap and pass.
    ASSERT_LE(std::uint64_t{got.Offset} + got.Size, encoded.size());
    EXPECT_EQ(Bytes(encoded.begin() + got.Offset, encoded.begin() + got.Offset + got.Size),
              want.data);
    EXPECT_LT(std::uint64_t{got.Data} + got.Size, std::uint64_t{1} << 32);
    // The same difference for every block means that one base address turns any file offset into
    // its address in memory.
    EXPECT_EQ(got.Data - got.Offset, imageBase);
    EXPECT_EQ(BlockBytes(got), want.data);
    dataSize += got.Size;
  }
  // Counts payload bytes only: for LargePayload 9437187 + 9 = 9437196.
  EXPECT_EQ(infos.DataSize, dataSize);
  // Descriptors past BlockCount must be zero in every byte, so they are compared as raw memory and
  // not field by field. For the last one, &infos.Blocks[i + 1] is the address just past the array,
  // which may be formed but not read.
  for (std::size_t i = infos.BlockCount; i < HDF_MAX_BLOCKS; ++i) {
    EXPECT_EQ(Bytes(reinterpret_cast<const std::uint8_t*>(&infos.Blocks[i]),
                    reinterpret_cast<const std::uint8_t*>(&infos.Blocks[i + 1])),
              Bytes(sizeof(THDFBlock)))
        << "unused descriptor " << i;
  }
}

// The CRC of a large payload, made by the platform's library (in two halves
// whose CRCs are combined where that is zlib's), must be zlib's CRC of the
// whole, computed here in one go.
TEST(HdflibWriter, ChecksumsALargePayloadAsZlibDoes) {
  const Bytes payload = Pattern(9 * 1024 * 1024 + 5, 8);
  const Bytes bytes = hdflib::Encode(File{Format::kHdf, 0, {Block{1, 0x140000, payload, 0, 0}}});
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, payload.data(), payload.size()));
  // Reads the checksum the writer stored in the block's entry; HDF_Read takes no part, so a
  // mistake shared by writer and reader would still show.
  EXPECT_EQ(Get32(bytes, HdfEntryAt(0) + 16), crc);
}

// The format prefix keeps names unique, since each case runs once per format: HdfNoBlocks and
// IddNoBlocks. std::get by type works because the tuple's two types differ.
std::string RoundTripName(const testing::TestParamInfo<HdflibRoundTrip::ParamType>& info) {
  const bool isHdf = std::get<Format>(info.param) == Format::kHdf;
  return std::string(isHdf ? "Hdf" : "Idd") + std::get<RoundTripCase>(info.param).name;
}

// Nine cases in two formats make 18 tests. A new entry in RoundTripCases is run in both without a
// change here.
INSTANTIATE_TEST_SUITE_P(, HdflibRoundTrip,
                         testing::Combine(testing::ValuesIn(RoundTripCases()),
                                          testing::Values(Format::kHdf, Format::kIdd)),
                         RoundTripName);

}  // namespace
}  // namespace hdftest
