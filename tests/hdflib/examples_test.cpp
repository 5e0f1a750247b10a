// The committed sample files in examples/ are what make-examples writes, and
// they hold the blocks examples/README.md describes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "sample_files.h"
#include "test_support.h"

namespace hdftest {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = TABLORA_EXAMPLES_DIR;

// Binary mode keeps line-end bytes as they are, which a byte-for-byte comparison needs on Windows.
Bytes Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Generates the samples into a temporary folder and compares names first, then contents. Comparing
// the names as sets finds both a sample that was not committed and a committed one that is no
// longer generated.
TEST(HdflibExamples, CommittedFilesAreWhatTheGeneratorWrites) {
  const TemporaryFolder dir;
  const std::vector<std::string> written = tablora::examples::WriteSampleFiles(dir.Path());
  std::set<std::string> committed;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    const std::string extension = entry.path().extension().string();
    // Other files in the folder, such as the README, are not samples and are passed over.
    if (extension == ".hdf" || extension == ".idd")
      committed.insert(entry.path().filename().string());
  }
  EXPECT_EQ(committed, std::set<std::string>(written.begin(), written.end()));
  for (const std::string& name : written) {
    EXPECT_EQ(Contents(kExamples / name), Contents(fs::path(dir.Path()) / name))
        << name << " differs: run make-examples";
  }
}

// The part of a block that the README test compares; the offset is left out, so an entry in the
// table needs only kind, tag and size.
struct BlockSummary {
  std::uint8_t kind;
  std::uint32_t tag;
  std::uint32_t size;

  bool operator==(const BlockSummary&) const = default;
};

// Keeps the blocks in the order of the record, so a sample with its blocks swapped does not match.
std::vector<BlockSummary> Summaries(const THDFInfos& infos) {
  std::vector<BlockSummary> blocks;
  for (std::size_t i = 0; i < infos.BlockCount; ++i) {
    blocks.push_back({infos.Blocks[i].Kind, infos.Blocks[i].Tag, infos.Blocks[i].Size});
  }
  return blocks;
}

// GoogleTest finds this overload through the type's namespace and uses it in failure messages;
// without it they would show raw bytes. The tag is printed in hexadecimal, as the tables below
// write it.
void PrintTo(const BlockSummary& block, std::ostream* out) {
  *out << "{kind " << int{block.kind} << ", tag 0x" << std::hex << block.tag << std::dec << ", "
       << block.size << " bytes}";
}

TEST(HdflibExamples, FilesHoldTheBlocksTheReadmeLists) {
  const std::pair<const char*, std::vector<BlockSummary>> samples[] = {
      {"table-second.hdf", {{2, 0x100000, 8}, {1, 0x140000, 68}, {3, 0x180000, 19}}},
      {"providers.idd", {{1, 0x140000, 84}, {3, 0x180000, 16}}},
      {"no-table.hdf", {{2, 0x100000, 8}, {1, 0x150000, 36}, {2, 0x140000, 36}}},
      {"two-tables.hdf", {{1, 0x140000, 52}, {2, 0x100000, 8}, {1, 0x140000, 68}}},
  };
  for (const auto& [name, blocks] : samples) {
    const ReadResult read = ReadPath((kExamples / name).string());
    // Fatal, so an unreadable sample ends the test before its record is compared.
    ASSERT_GT(read.status, 0) << name << ": " << read.error;
    EXPECT_EQ(Summaries(read.infos), blocks) << name;
  }
}

TEST(HdflibExamples, ProvidersTableHoldsTheThirdRecord) {
  const ReadResult read = ReadPath((kExamples / "providers.idd").string());
  ASSERT_GT(read.status, 0) << read.error;
  const Bytes table = BlockBytes(read.infos.Blocks[0]);
  const Bytes third{0x00, 0x01, 0x00, 0x02, 0x05, 0x00, 0x17, 0xFF,
                    0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A};
  // Three records of 16 bytes are 48 bytes; with fewer, the iterators below would leave the table.
  ASSERT_GE(table.size(), 3 * third.size());
  // The third record follows two of 16 bytes, so it occupies bytes 32 to 47.
  EXPECT_EQ(Bytes(table.begin() + 32, table.begin() + 48), third);
}

}  // namespace
}  // namespace hdftest
