// Failures injected through the FileOps seam on Windows: every single
// operation of a save is made to fail in turn. A failure leaves the old
// file (or its absence) and no temporary file behind; only closing a handle
// that was merely looked through, or the temporary file's handle once it
// is in place, may fail without failing the save.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "export_test_support.h"
#include "file_ops_support_windows.h"

namespace tablora::test {
namespace {

// Makes the failAt-th call fail: a write with ERROR_DISK_FULL, anything
// else with ERROR_ACCESS_DENIED. A failing close closes the handle all the
// same, as Windows does.
class FaultyFileOps : public ForwardingFileOps {
 public:
  explicit FaultyFileOps(int failAt) : failAt_(failAt) {}

  bool Injected() const { return calls_ >= failAt_; }
  bool InjectedIntoIgnorable() const { return injectedIntoIgnorable_; }
  bool InjectedIntoWrite() const { return injectedIntoWrite_; }

  HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) override {
    if (Fail(ERROR_ACCESS_DENIED)) return INVALID_HANDLE_VALUE;
    const HANDLE file = ForwardingFileOps::Create(path, access, share, disposition, flags);
    // Handles that only look: at a name, or at whether it may be replaced.
    if (file != INVALID_HANDLE_VALUE && (access & (GENERIC_WRITE | FILE_WRITE_DATA)) == 0)
      lookups_.insert(file);
    return file;
  }
  BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
    injectedIntoWrite_ = Fail(ERROR_DISK_FULL);
    return injectedIntoWrite_ ? FALSE : ForwardingFileOps::Write(file, data, size, written);
  }
  BOOL Flush(HANDLE file) override {
    return Fail(ERROR_ACCESS_DENIED) ? FALSE : ForwardingFileOps::Flush(file);
  }
  BOOL Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) override {
    return Fail(ERROR_ACCESS_DENIED) ? FALSE : ForwardingFileOps::Information(file, info);
  }
  BOOL SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info,
                      DWORD size) override {
    if (Fail(ERROR_ACCESS_DENIED)) return FALSE;
    const BOOL done = ForwardingFileOps::SetInformation(file, kind, info, size);
    if (done && kind == FileRenameInfo) renamed_ = file;
    return done;
  }
  BOOL SetInformationNt(HANDLE file, void* info, ULONG size, FILE_INFORMATION_CLASS kind) override {
    if (Fail(ERROR_ACCESS_DENIED)) return FALSE;
    const BOOL done = ForwardingFileOps::SetInformationNt(file, info, size, kind);
    if (done && kind == FileRenameInformation) renamed_ = file;
    return done;
  }
  BOOL GetSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                   DWORD size, DWORD* needed) override {
    if (Fail(ERROR_ACCESS_DENIED)) return FALSE;
    return ForwardingFileOps::GetSecurity(file, what, descriptor, size, needed);
  }
  BOOL SetSecurity(HANDLE file, SECURITY_INFORMATION what,
                   PSECURITY_DESCRIPTOR descriptor) override {
    return Fail(ERROR_ACCESS_DENIED) ? FALSE
                                     : ForwardingFileOps::SetSecurity(file, what, descriptor);
  }
  BOOL Close(HANDLE file) override {
    const bool ignorable = lookups_.erase(file) != 0 || file == renamed_;
    const bool fail = Fail(ERROR_ACCESS_DENIED);
    if (fail && ignorable) injectedIntoIgnorable_ = true;
    const BOOL closed = ForwardingFileOps::Close(file);
    if (fail) SetLastError(ERROR_ACCESS_DENIED);
    return fail ? FALSE : closed;
  }

 private:
  // Counts the call; true (with the last error set) if it is the one to fail.
  bool Fail(DWORD errorCode) {
    if (++calls_ != failAt_) return false;
    SetLastError(errorCode);
    return true;
  }

  const int failAt_;
  int calls_ = 0;
  bool injectedIntoIgnorable_ = false;
  bool injectedIntoWrite_ = false;
  std::set<HANDLE> lookups_;
  HANDLE renamed_ = INVALID_HANDLE_VALUE;
};

constexpr char kOldContent[] = "the old content\r\n";

class FaultLoopTest : public ::testing::TestWithParam<bool> {
 protected:
  bool TargetExists() const { return GetParam(); }

  // Puts the target back as it was before the save.
  void Reset() {
    std::filesystem::remove(target_);
    if (TargetExists()) WriteFile(target_, kOldContent);
  }

  // The table takes several write buffers, so that later writes fail too.
  const Bytes bytes_ = RandomRecords(60000, 3);
  const LowMemoryTable table_{bytes_};
  const std::string expected_ = ReferenceCsv(bytes_);
  TemporaryFolder folder_;
  const std::string target_ = folder_.Path("out.csv");
};

TEST_P(FaultLoopTest, EveryFailureLeavesTheOldState) {
  const std::vector<std::string> before =
      TargetExists() ? std::vector<std::string>{"out.csv"} : std::vector<std::string>{};
  int failAt = 1;
  for (;; ++failAt) {
    SCOPED_TRACE("failing call " + std::to_string(failAt));
    Reset();
    FaultyFileOps ops(failAt);
    const std::string error = ExportError(target_, table_.Block(), {}, ops);
    if (!ops.Injected()) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(SameText(ReadFile(target_), expected_));
      break;
    }
    if (ops.InjectedIntoIgnorable()) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(SameText(ReadFile(target_), expected_));
    } else {
      EXPECT_EQ(error, ops.InjectedIntoWrite() ? "Disk full" : "File access denied");
      if (TargetExists()) {
        EXPECT_EQ(ReadFile(target_), kOldContent);
      }
    }
    if (error.empty()) {
      EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.csv"});
    } else {
      EXPECT_EQ(folder_.Names(), before);
    }
  }
  // Looking, holding the folder, creating, marking, writing, flushing,
  // renaming and closing.
  EXPECT_GT(failAt, 8);
}

INSTANTIATE_TEST_SUITE_P(Windows, FaultLoopTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ExistingFile" : "NoFile"; });

}  // namespace
}  // namespace tablora::test
