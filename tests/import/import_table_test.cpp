// Reading a file and choosing its table block, through a seam over HDFlib's
// two calls and through the real library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "file_identity.h"
#include "guarded_record.h"
#include "hdflib/writer.h"
#include "tablora/import_table.h"
#include "temporary_folder.h"

namespace tablora {
namespace {

THDFBlock Descriptor(std::uint8_t kind, std::uint32_t tag) {
  THDFBlock block{};
  block.Kind = kind;
  block.Tag = tag;
  return block;
}

THDFBlock Table() { return Descriptor(TableBlockKind, TableBlockTag); }

// A record as a library might fill it: BlockCount, then the descriptors
// (possibly more than BlockCount of them).
THDFInfos Record(std::uint16_t blockCount, std::vector<THDFBlock> blocks) {
  THDFInfos infos{};
  infos.BlockCount = blockCount;
  for (std::size_t i = 0; i < blocks.size(); ++i) infos.Blocks[i] = blocks[i];
  return infos;
}

// HDFlib's calls replaced: Read returns `handle`, GetInfos copies `record`
// and returns `status`.
HDFCalls FakeLibrary(const THDFInfos& record, std::int32_t handle = 7,
                     std::int32_t status = HDF_OK) {
  HDFCalls calls;
  calls.read = [handle](const char*) { return handle; };
  calls.getInfos = [record, status](std::int32_t, THDFInfos* infos) {
    *infos = record;
    return status;
  };
  calls.reason = [](std::int32_t) { return std::string("checksum mismatch in block 2"); };
  return calls;
}

struct SelectionCase {
  const char* name;
  THDFInfos record;
  std::int32_t tableIndex;
};

THDFBlock WithGarbageAfterKind() {
  THDFBlock block = Table();
  block.Flags = 0xFF;  // bytes 1-3 of the descriptor
  block.Version = 0xABCD;
  return block;
}

const SelectionCase kSelectionCases[] = {
    {"no blocks", Record(0, {Table()}), -1},
    {"only match", Record(1, {Table()}), 0},
    {"table not first", Record(3, {Descriptor(2, 0x100000), Table(), Descriptor(3, 7)}), 1},
    {"kind 1 with another tag", Record(2, {Descriptor(1, 0x150000), Descriptor(1, 0x14)}), -1},
    {"table tag with another kind",
     Record(2, {Descriptor(2, TableBlockTag), Descriptor(0, TableBlockTag)}), -1},
    {"tag compared as a whole 32-bit value",
     Record(3,
            {Descriptor(1, 0x01140000), Descriptor(1, 0x140001), Descriptor(1, 0x00140000u << 8)}),
     -1},
    {"bytes 1-3 of a descriptor hold anything", Record(1, {WithGarbageAfterKind()}), 0},
    {"the last of two matches wins",
     Record(4, {Table(), Descriptor(2, 1), Table(), Descriptor(2, 2)}), 2},
    {"descriptors beyond BlockCount are not looked at",
     Record(2, {Descriptor(2, 1), Table(), Table(), Table()}), 1},
    {"BlockCount above 16 looks at 16 descriptors",
     Record(17, {Table(), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, Table()}), 15},
    {"BlockCount 65535", Record(0xFFFF, {Table()}), 0},
};

TEST(ReadHDFFile, SelectsTheLastTableBlockAmongTheValidDescriptors) {
  for (const SelectionCase& c : kSelectionCases) {
    SCOPED_TRACE(c.name);
    const HDFFileRead read = ReadHDFFile("settings.hdf", FakeLibrary(c.record));
    EXPECT_EQ(read.TableIndex, c.tableIndex);
    EXPECT_EQ(read.HDFHandle, 7);
    EXPECT_EQ(std::memcmp(&read.Infos, &c.record, sizeof read.Infos), 0);
  }
}

// A record placed against an unreadable page: reading one byte past its 16
// descriptors would crash.
TEST(FindTableBlock, NeverReadsPastTheRecord) {
  const test::GuardedRecord record;
  THDFInfos* infos = record.Get();
  *infos = Record(0xFFFF, {});
  infos->Blocks[HDF_MAX_BLOCKS - 1] = Table();
  EXPECT_EQ(FindTableBlock(*infos), HDF_MAX_BLOCKS - 1);
}

TEST(ReadHDFFile, AFailedReadNamesFileAndReason) {
  // Even a library that leaves a matching descriptor behind after a failure
  // must not hand it out.
  try {
    ReadHDFFile("settings.hdf",
                FakeLibrary(Record(1, {Table()}), HDF_E_BLOCK_CHECKSUM, HDF_E_BLOCK_CHECKSUM));
    FAIL() << "no error raised";
  } catch (const HDFReadError& error) {
    EXPECT_STREQ(error.what(), "Cannot read \"settings.hdf\": checksum mismatch in block 2");
    EXPECT_EQ(error.FileName(), "settings.hdf");
    EXPECT_EQ(error.Status(), HDF_E_BLOCK_CHECKSUM);
  }
}

TEST(ReadHDFFile, AnErrorRaisedByTheLibraryPassesThrough) {
  HDFCalls calls = FakeLibrary(Record(1, {Table()}));
  calls.read = [](const char*) -> std::int32_t { throw std::runtime_error("boom"); };
  EXPECT_THROW(ReadHDFFile("x.hdf", calls), std::runtime_error);
}

TEST(ReadHDFFile, PassesTheFileNameAndTheHandleOn) {
  std::string readName;
  std::int32_t infosHandle = 0;
  HDFCalls calls;
  calls.read = [&](const char* name) {
    readName = name;
    return 42;
  };
  calls.getInfos = [&](std::int32_t h, THDFInfos* infos) {
    infosHandle = h;
    *infos = Record(1, {Table()});
    return HDF_OK;
  };
  const HDFFileRead read = ReadHDFFile("/data/a b.hdf", calls);
  EXPECT_EQ(readName, "/data/a b.hdf");
  EXPECT_EQ(infosHandle, 42);
  EXPECT_EQ(read.HDFHandle, 42);
}

// The real library behind the seam.
class ReadHDFFileWithHDFlib : public ::testing::Test {
 protected:
  std::string Write(const char* name, const hdflib::File& file) {
    const std::string path = folder_.Path(name);
    hdflib::WriteFile(path, file);
    return path;
  }
  static hdflib::Block Block(std::uint8_t kind, std::uint32_t tag, std::vector<std::uint8_t> data) {
    hdflib::Block block;
    block.kind = kind;
    block.tag = tag;
    block.data = std::move(data);
    return block;
  }
  // The text of the error that reading path raises, or "" if none.
  std::string ReadError(const std::string& path) {
    try {
      ReadHDFFile(path);
    } catch (const HDFReadError& error) {
      return error.what();
    }
    return "";
  }
  const test::TemporaryFolder folder_;
};

TEST_F(ReadHDFFileWithHDFlib, FindsTheTableThenForgetsItForAFileWithout) {
  const std::vector<std::uint8_t> table(48, 0x11);
  for (const hdflib::Format format : {hdflib::Format::kHdf, hdflib::Format::kIdd}) {
    const std::string with =
        Write("with", {format, 0, {Block(2, 0x100000, {1, 2}), Block(1, TableBlockTag, table)}});
    const HDFFileRead read = ReadHDFFile(with);
    ASSERT_EQ(read.TableIndex, 1);
    EXPECT_GT(read.HDFHandle, 0);
    const THDFBlock& block = read.Infos.Blocks[read.TableIndex];
    ASSERT_EQ(block.Size, table.size());
    EXPECT_EQ(std::memcmp(HDF_BlockData(&block), table.data(), table.size()), 0);

    const std::string without = Write("without", {format, 0, {Block(1, 0x150000, table)}});
    EXPECT_EQ(ReadHDFFile(without).TableIndex, -1);
  }
}

// The file a read came from, as a save must never replace it: its name as
// given, its identity as the system tells it for the file opened, through
// a link too, and the bytes read; for another handle, nothing of either.
TEST_F(ReadHDFFileWithHDFlib, TellsTheSourceOfTheRead) {
  const std::string path =
      Write("in.idd", {hdflib::Format::kIdd, 0, {Block(1, TableBlockTag, {1, 2, 3, 4})}});
  const std::string other = Write("other.idd", {hdflib::Format::kIdd, 0, {}});
  std::error_code linked;
  std::filesystem::create_symlink("in.idd", folder_.Path("link.idd"), linked);
  std::vector<std::string> names = {path};
  if (!linked) names.push_back(folder_.Path("link.idd"));  // where links can be made
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const HDFFileRead read = ReadHDFFile(name);
    const SourceFile source = SourceOfRead(name, read.HDFHandle);
    EXPECT_EQ(source.name, name);
    EXPECT_EQ(source.identity, test::IdentityOfPath(path));
    EXPECT_NE(source.identity, test::IdentityOfPath(other));
    EXPECT_EQ(std::string(source.content.begin(), source.content.end()), test::ReadFile(path));
    EXPECT_EQ(source.description, "the file the table was read from");

    const SourceFile none = SourceOfRead(name, read.HDFHandle + 1);
    EXPECT_FALSE(none.identity);
    EXPECT_TRUE(none.content.empty());
  }
}

TEST_F(ReadHDFFileWithHDFlib, ReportsTheLibrarysReason) {
  const std::string missing = folder_.Path("missing.hdf");
  EXPECT_EQ(ReadError(missing),
            "Cannot read \"" + missing + "\": cannot open the file: No such file or directory");

  const std::string damaged =
      Write("damaged.hdf",
            {hdflib::Format::kHdf, 0, {Block(2, 1, {1}), Block(1, TableBlockTag, {9, 9, 9})}});
  std::FILE* file = std::fopen(damaged.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fseek(file, -1, SEEK_END), 0);  // the last byte of block 1's data
  std::fputc(9 ^ 0x40, file);
  std::fclose(file);
  EXPECT_EQ(ReadError(damaged), "Cannot read \"" + damaged + "\": checksum mismatch in block 1");
}

}  // namespace
}  // namespace tablora
