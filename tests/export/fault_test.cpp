// Failures injected through the FileOps seam: every single operation of a
// save is made to fail in turn, of CSV and of a workbook (which writes over
// its headers and reads itself back). A failure leaves the old file (or its
// absence), no temporary file and no open descriptor behind; only the
// folder's sync may fail without failing the save.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "export_test_support.h"
#include "file_ops_support_posix.h"

namespace tablora::test {
namespace {

std::size_t OpenDescriptorCount() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

enum class Start { kExistingFile, kNoFile, kLinkToExistingFile };

struct FaultCase {
  const char* name;
  Start start;
  Temporary temporary;
  TableFormat format = TableFormat::kCsv;
};

// Whether the file at path is a whole workbook of `records` records.
::testing::AssertionResult WholeWorkbook(const std::string& path, std::size_t records) {
  try {
    MemorySink content;
    content.Write(ReadFile(path));
    CheckWorkbook(content, records);
  } catch (const EInOutError& error) {
    return ::testing::AssertionFailure() << error.what();
  }
  return ::testing::AssertionSuccess();
}

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

constexpr char kOldContent[] = "the old content\n";

// The table takes several write buffers, so that later writes fail too.
class FaultLoopTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    if (GetParam().start == Start::kLinkToExistingFile) {
      ASSERT_EQ(symlink("data.csv", folder_.Path("out.csv").c_str()), 0);
    }
    Reset();
  }

  // Puts the target back as it was before the save.
  void Reset() {
    if (GetParam().start == Start::kNoFile) {
      std::filesystem::remove(target_);
    } else {
      WriteFile(target_, kOldContent);
    }
  }

  // A workbook takes fewer records for as many buffers.
  const std::size_t records_ = GetParam().format == TableFormat::kWorkbook ? 3000 : 50000;
  const Bytes bytes_ = RandomRecords(records_, 11);
  const LowMemoryTable table_{bytes_};
  TemporaryFolder folder_;
  // The file the save replaces: out.csv, or the file it links to.
  const std::string target_ =
      folder_.Path(GetParam().start == Start::kLinkToExistingFile ? "data.csv" : "out.csv");
};

TEST_P(FaultLoopTest, EveryFailureKeepsTheOldState) {
  const std::string expected = ReferenceCsv(bytes_);
  const std::vector<std::string> names = folder_.Names();
  const std::size_t descriptors = OpenDescriptorCount();
  int writeFailures = 0;
  int folderSyncFailures = 0;
  int lookupFailures = 0;
  for (int failAt = 1;; ++failAt) {
    ASSERT_LT(failAt, 1000) << "the save never ends";
    SCOPED_TRACE("operation " + std::to_string(failAt) + " fails");
    FaultyFileOps ops(failAt, GetParam().temporary);
    SaveOptions options;
    options.format = GetParam().format;
    const std::string error = ExportError(folder_.Path("out.csv"), table_.Block(), options, ops);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    if (!ops.Injected() || ops.InjectedIntoIgnorable()) {
      EXPECT_EQ(error, "");
      if (GetParam().format == TableFormat::kWorkbook)
        EXPECT_TRUE(WholeWorkbook(target_, records_));
      else
        EXPECT_TRUE(SameText(ReadFile(target_), expected));
      Reset();
    } else {
      EXPECT_EQ(error, ops.InjectedIntoWrite() ? "Disk full" : "I/O error 5 (Input/output error)");
      if (GetParam().start != Start::kNoFile) {
        EXPECT_EQ(ReadFile(target_), kOldContent);
      }
    }
    // No temporary file left, and an absent target still absent.
    EXPECT_EQ(folder_.Names(), names);
    if (!ops.Injected()) break;
    folderSyncFailures += ops.InjectedIntoFolderSync() ? 1 : 0;
    lookupFailures += ops.InjectedIntoIgnorable() && !ops.InjectedIntoFolderSync() ? 1 : 0;
    writeFailures += ops.InjectedIntoWrite() ? 1 : 0;
  }
  EXPECT_GE(writeFailures, 3);
  EXPECT_EQ(folderSyncFailures, 3);  // its open, fsync and close
  EXPECT_GE(lookupFailures, 3);      // the folders on the way, and the link
}

INSTANTIATE_TEST_SUITE_P(
    Save, FaultLoopTest,
    ::testing::Values(
        FaultCase{"ExistingFile", Start::kExistingFile, Temporary::kUnnamed},
        FaultCase{"NoFile", Start::kNoFile, Temporary::kUnnamed},
        FaultCase{"LinkToExistingFile", Start::kLinkToExistingFile, Temporary::kUnnamed},
        FaultCase{"ExistingFileNamedTemporary", Start::kExistingFile, Temporary::kNamed},
        FaultCase{"NoFileNamedTemporary", Start::kNoFile, Temporary::kNamed},
        FaultCase{"LinkToExistingFileNamedTemporary", Start::kLinkToExistingFile,
                  Temporary::kNamed},
        FaultCase{"WorkbookOverExistingFile", Start::kExistingFile, Temporary::kUnnamed,
                  TableFormat::kWorkbook},
        FaultCase{"WorkbookNoFileNamedTemporary", Start::kNoFile, Temporary::kNamed,
                  TableFormat::kWorkbook}),
    [](const auto& info) { return info.param.name; });

// Writes at most a few kilobytes per call and is interrupted every third
// call.
class ChoppyFileOps : public ForwardingFileOps {
 public:
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (++writes_ % 3 == 0) {
      errno = EINTR;
      return -1;
    }
    return ForwardingFileOps::Write(fd, data, std::min<std::size_t>(size, 4093));
  }

 private:
  int writes_ = 0;
};

TEST(SaveSeam, ShortAndInterruptedWritesAreRetried) {
  const TemporaryFolder folder;
  const Bytes bytes = RandomRecords(30000, 5);
  const LowMemoryTable table(bytes);
  ChoppyFileOps ops;
  EXPECT_EQ(ExportError(folder.Path("out.csv"), table.Block(), {}, ops), "");
  EXPECT_TRUE(SameText(ReadFile(folder.Path("out.csv")), ReferenceCsv(bytes)));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});
}

// Reports EEXIST for the first `taken` temporary names tried, as if other
// files had them: names are tried when the unnamed file is linked in, or
// when a named one is created.
class TakenNamesFileOps : public ForwardingFileOps {
 public:
  TakenNamesFileOps(int taken, Temporary temporary) : taken_(taken), temporary_(temporary) {}

  int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
    if (temporary_ == Temporary::kNamed && IsUnnamedFile(flags)) {
      errno = EOPNOTSUPP;
      return -1;
    }
    if ((flags & O_EXCL) != 0 && Taken(path)) return -1;
    return ForwardingFileOps::Openat(dirFd, path, flags, mode);
  }
  int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) override {
    if (Taken(to)) return -1;
    return ForwardingFileOps::Linkat(fromDirFd, from, toDirFd, to, flags);
  }

  std::size_t NamesTried() const { return tried_.size(); }

 private:
  bool Taken(const char* name) {
    tried_.insert(name);
    if (static_cast<int>(tried_.size()) > taken_) return false;
    errno = EEXIST;
    return true;
  }

  const int taken_;
  const Temporary temporary_;
  std::set<std::string> tried_;
};

class TemporaryNameTest : public ::testing::TestWithParam<Temporary> {};

TEST_P(TemporaryNameTest, NameIsRetriedWhenTaken) {
  const TemporaryFolder folder;
  const LowMemoryTable table(RandomRecords(3, 1));
  // An existing target: a new one is linked in under its own name at once,
  // where the file system allows unnamed files.
  WriteFile(folder.Path("out.csv"), "old");
  TakenNamesFileOps someTaken(5, GetParam());
  EXPECT_EQ(ExportError(folder.Path("out.csv"), table.Block(), {}, someTaken), "");
  EXPECT_EQ(someTaken.NamesTried(), 6u);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});

  TakenNamesFileOps allTaken(1000000, GetParam());
  EXPECT_EQ(ExportError(folder.Path("out.csv"), table.Block(), {}, allTaken),
            "I/O error 17 (File exists)");
  EXPECT_GT(allTaken.NamesTried(), 1u);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});
}

INSTANTIATE_TEST_SUITE_P(Save, TemporaryNameTest,
                         ::testing::Values(Temporary::kUnnamed, Temporary::kNamed),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace tablora::test
