// Where HDFlib keeps a file's data and for how long: below 4 GiB, one file
// at a time, read-only, independent of the file on disk.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "address_space.h"
#include "test_support.h"

namespace hdftest {
namespace {

using hdflib::Format;

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// One read in three is of the damaged file, so a failed read must leave no region behind either.
// The loop's last index is 2999, and 2999 % 3 is 2: it ends on the damaged file. Hence a.hdf is
// read once more, so that both measurements are taken with the same file loaded.
TEST(HdflibMemory, ThousandsOfReadsKeepOneRegion) {
  const TemporaryFolder dir;
  Bytes broken = SampleBytes(Format::kHdf, 5);
  broken.back() ^= 0x01;
  const std::string files[] = {WriteIn(dir, "a.hdf", SampleBytes(Format::kHdf, 5)),
                               WriteIn(dir, "b.idd", SampleBytes(Format::kIdd, 5)),
                               WriteIn(dir, "broken.hdf", broken)};
  ASSERT_GT(HDF_Read(files[0].c_str()), 0);
  const std::uint64_t before = LowMappedBytes();
  for (int i = 0; i < 3000; ++i) HDF_Read(files[i % 3].c_str());
  ASSERT_GT(HDF_Read(files[0].c_str()), 0);
  EXPECT_LE(LowMappedBytes(), before);
}

TEST(HdflibMemory, DataOutlivesTheFileOnDisk) {
  const TemporaryFolder dir;
  const hdflib::File file = SampleFile(Format::kIdd, 4);
  const std::string path = WriteIn(dir, "file.idd", hdflib::Encode(file));
  const ReadResult read = ReadPath(path);
  ASSERT_GT(read.status, 0) << read.error;

  // The blocks are compared with the File built in memory, so neither the new content nor the
  // removal may reach them.
  WriteIn(dir, "file.idd", Bytes(500, 0xEE));
  ASSERT_EQ(std::remove(path.c_str()), 0);
  for (std::size_t i = 0; i < file.blocks.size(); ++i)
    EXPECT_EQ(BlockBytes(read.infos.Blocks[i]), file.blocks[i].data);
}

TEST(HdflibMemoryDeathTest, DataIsReadOnly) {
  const TemporaryFolder dir;
  const ReadResult read = ReadPath(WriteIn(dir, "file.hdf", SampleBytes(Format::kHdf, 1)));
  ASSERT_GT(read.status, 0) << read.error;
  // Data is an integer, widened to pointer size before it becomes a pointer. Without volatile the
  // compiler could drop a store that nothing reads.
  auto* data = reinterpret_cast<volatile std::uint8_t*>(
      static_cast<std::uintptr_t>(read.infos.Blocks[0].Data));
  EXPECT_DEATH(*data = 1, "");
}

// The largest file accepted: 256 MiB, most of it one sparse block of zeros.
TEST(HdflibMemory, AFileOfExactlyTheLimitIsRead) {
  const TemporaryFolder dir;
  const std::uint32_t size = HDF_MAX_FILE_SIZE;
  // HdfEntryAt(1) is where the payload of a one-block file begins, so head and payload together
  // make exactly size bytes.
  const std::uint32_t payloadSize = size - HdfEntryAt(1);
  const Bytes zeros(1 << 20, 0);
  uLong crc = crc32(0, nullptr, 0);
  // Takes 256 steps of up to 1 MiB; the last is shorter by the HdfEntryAt(1) bytes of the head.
  for (std::uint32_t done = 0; done < payloadSize; done += zeros.size()) {
    crc = crc32(crc, zeros.data(),
                static_cast<uInt>(std::min<std::size_t>(zeros.size(), payloadSize - done)));
  }
  hdflib::File file{Format::kHdf, 0, {hdflib::Block{1, 0x140000, {}, 0, 0}}};
  Bytes head = hdflib::Encode(file);
  Put32(head, 16, size);
  Put32(head, HdfEntryAt(0) + 12, payloadSize);
  Put32(head, HdfEntryAt(0) + 16, static_cast<std::uint32_t>(crc));
  // Must follow the patches, so that the header is sealed over its final bytes.
  ResealHdfHeader(head);
  const std::string path = WriteIn(dir, "limit.hdf", head);
  std::filesystem::resize_file(path, size);

  const ReadResult read = ReadPath(path);
  ASSERT_GT(read.status, 0) << read.error;
  EXPECT_EQ(read.infos.FileSize, size);
  EXPECT_EQ(read.infos.Blocks[0].Size, payloadSize);
  EXPECT_LT(std::uint64_t{read.infos.Blocks[0].Data} + payloadSize, k4GiB);
}

}  // namespace
}  // namespace hdftest
