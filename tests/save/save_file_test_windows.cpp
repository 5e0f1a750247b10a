// The save on Windows as a format sees it: a write that the system only
// claims to have made, and content by name through a handle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_ops_support_windows.h"
#include "save_test_support.h"
#include "tablora/save_file.h"
#include "temporary_folder.h"

namespace tablora::test {
namespace {

constexpr char kOld[] = "old content\r\n";

// A write that reports all its bytes written but writes one less.
class LyingOps : public ForwardingFileOps {
 public:
  BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
    const BOOL done = ForwardingFileOps::Write(file, data, size > 1 ? size - 1 : size, written);
    if (done) *written = size;
    return done;
  }
};

TEST(WindowsSaveFile, AWriteThatLosesBytesFailsTheSave) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("out.txt"), kOld);
  LyingOps lying;
  for (const char* name : {"out.txt", "new.txt"}) {
    EXPECT_EQ(SaveError(folder.Path(name), "new content", false, lying),
              "The file written is not complete");
  }
  EXPECT_EQ(ReadFile(folder.Path("out.txt")), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

// Through a handle, content by name is copied from a scratch file in the
// temporary folder, which is gone afterwards.
TEST(WindowsSaveFile, ContentByNameThroughAHandle) {
  const TemporaryFolder folder;
  std::FILE* out = std::fopen(folder.Path("log").c_str(), "ab");
  ASSERT_NE(out, nullptr);
  std::string scratchName;
  {
    SaveFile save(_fileno(out), "-");
    scratchName = save.ContentName();
    WriteByName(scratchName, "by name");
    save.Commit();
  }
  std::fclose(out);
  EXPECT_EQ(ReadFile(folder.Path("log")), "by name");
  EXPECT_FALSE(Exists(scratchName));
}

}  // namespace
}  // namespace tablora::test
