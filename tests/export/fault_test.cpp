// Failures injected through the FileOps seam: every single operation of a
// save is made to fail in turn. A failure leaves the old file (or its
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

namespace tablora::test {
namespace {

// Passes every call on to the system; subclasses change some of them.
class ForwardingFileOps : public FileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    return real_.Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return real_.Write(fd, data, size);
  }
  int Fsync(int fd) override { return real_.Fsync(fd); }
  int Fchmod(int fd, mode_t mode) override { return real_.Fchmod(fd, mode); }
  int Close(int fd) override { return real_.Close(fd); }
  int Rename(const char* from, const char* to) override {
    return real_.Rename(from, to);
  }
  int Unlink(const char* path) override { return real_.Unlink(path); }
  int Lstat(const char* path, struct stat* info) override {
    return real_.Lstat(path, info);
  }
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    return real_.Readlink(path, buffer, size);
  }

 private:
  FileOps& real_ = SystemFileOps();
};

// Makes the failAt-th call fail: a write with ENOSPC, anything else with
// EIO. A failing close closes the descriptor all the same, as Linux does.
class FaultyFileOps : public ForwardingFileOps {
 public:
  explicit FaultyFileOps(int failAt) : failAt_(failAt) {}

  bool Injected() const { return calls_ >= failAt_; }
  bool InjectedIntoFolderSync() const { return injectedIntoFolder_; }
  bool InjectedIntoWrite() const { return injectedIntoWrite_; }

  int Open(const char* path, int flags, mode_t mode) override {
    if (Fail(EIO, (flags & O_DIRECTORY) != 0)) return -1;
    const int fd = ForwardingFileOps::Open(path, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY) != 0) folderFds_.insert(fd);
    return fd;
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    injectedIntoWrite_ = Fail(ENOSPC, false);
    return injectedIntoWrite_ ? -1 : ForwardingFileOps::Write(fd, data, size);
  }
  int Fsync(int fd) override {
    return Fail(EIO, IsFolder(fd)) ? -1 : ForwardingFileOps::Fsync(fd);
  }
  int Fchmod(int fd, mode_t mode) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Fchmod(fd, mode);
  }
  int Close(int fd) override {
    const bool fail = Fail(EIO, IsFolder(fd));
    folderFds_.erase(fd);
    const int result = ForwardingFileOps::Close(fd);
    if (fail) errno = EIO;
    return fail ? -1 : result;
  }
  int Rename(const char* from, const char* to) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Rename(from, to);
  }
  int Unlink(const char* path) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Unlink(path);
  }
  int Lstat(const char* path, struct stat* info) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Lstat(path, info);
  }
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    return Fail(EIO, false) ? -1
                            : ForwardingFileOps::Readlink(path, buffer, size);
  }

 private:
  bool IsFolder(int fd) const { return folderFds_.count(fd) != 0; }

  // Counts the call; true (with errno set) if it is the one to fail.
  bool Fail(int errorCode, bool onFolder) {
    if (++calls_ != failAt_) return false;
    injectedIntoFolder_ = onFolder;
    errno = errorCode;
    return true;
  }

  const int failAt_;
  int calls_ = 0;
  bool injectedIntoFolder_ = false;
  bool injectedIntoWrite_ = false;
  std::set<int> folderFds_;
};

std::size_t OpenDescriptorCount() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

enum class Start { kExistingFile, kNoFile, kLinkToExistingFile };

struct FaultCase {
  const char* name;
  Start start;
};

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

  const Bytes bytes_ = RandomRecords(50000, 11);
  const LowMemoryTable table_{bytes_};
  TemporaryFolder folder_;
  // The file the save replaces: out.csv, or the file it links to.
  const std::string target_ = folder_.Path(
      GetParam().start == Start::kLinkToExistingFile ? "data.csv" : "out.csv");
};

TEST_P(FaultLoopTest, EveryFailureKeepsTheOldState) {
  const std::string expected = ReferenceCsv(bytes_);
  const std::vector<std::string> names = folder_.Names();
  const std::size_t descriptors = OpenDescriptorCount();
  int writeFailures = 0;
  int folderSyncFailures = 0;
  for (int failAt = 1;; ++failAt) {
    ASSERT_LT(failAt, 1000) << "the save never ends";
    SCOPED_TRACE("operation " + std::to_string(failAt) + " fails");
    FaultyFileOps ops(failAt);
    const std::string error =
        ExportError(folder_.Path("out.csv"), table_.Block(), ops);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    if (!ops.Injected() || ops.InjectedIntoFolderSync()) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(SameText(ReadFile(target_), expected));
      Reset();
    } else {
      EXPECT_EQ(error, ops.InjectedIntoWrite() ? "Disk full" : "I/O error 5");
      if (GetParam().start != Start::kNoFile) {
        EXPECT_EQ(ReadFile(target_), kOldContent);
      }
    }
    // No temporary file left, and an absent target still absent.
    EXPECT_EQ(folder_.Names(), names);
    if (!ops.Injected()) break;
    folderSyncFailures += ops.InjectedIntoFolderSync() ? 1 : 0;
    writeFailures += ops.InjectedIntoWrite() ? 1 : 0;
  }
  EXPECT_GE(writeFailures, 3);
  EXPECT_EQ(folderSyncFailures, 3);  // its open, fsync and close
}

INSTANTIATE_TEST_SUITE_P(
    Save, FaultLoopTest,
    ::testing::Values(FaultCase{"ExistingFile", Start::kExistingFile},
                      FaultCase{"NoFile", Start::kNoFile},
                      FaultCase{"LinkToExistingFile",
                                Start::kLinkToExistingFile}),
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
  EXPECT_EQ(ExportError(folder.Path("out.csv"), table.Block(), ops), "");
  EXPECT_TRUE(SameText(ReadFile(folder.Path("out.csv")), ReferenceCsv(bytes)));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});
}

// Reports EEXIST for the first `taken` temporary names tried, as if other
// files had them.
class TakenNamesFileOps : public ForwardingFileOps {
 public:
  explicit TakenNamesFileOps(int taken) : taken_(taken) {}

  int Open(const char* path, int flags, mode_t mode) override {
    if ((flags & O_EXCL) != 0) {
      tried_.insert(path);
      if (static_cast<int>(tried_.size()) <= taken_) {
        errno = EEXIST;
        return -1;
      }
    }
    return ForwardingFileOps::Open(path, flags, mode);
  }

  std::size_t NamesTried() const { return tried_.size(); }

 private:
  const int taken_;
  std::set<std::string> tried_;
};

TEST(SaveSeam, TemporaryNameIsRetriedWhenTaken) {
  const TemporaryFolder folder;
  const LowMemoryTable table(RandomRecords(3, 1));
  TakenNamesFileOps someTaken(5);
  EXPECT_EQ(ExportError(folder.Path("out.csv"), table.Block(), someTaken), "");
  EXPECT_EQ(someTaken.NamesTried(), 6u);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});

  TakenNamesFileOps allTaken(1000000);
  EXPECT_EQ(ExportError(folder.Path("new.csv"), table.Block(), allTaken),
            "I/O error 17");
  EXPECT_GT(allTaken.NamesTried(), 1u);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});
}

}  // namespace
}  // namespace tablora::test
