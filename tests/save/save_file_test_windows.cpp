// The save on Windows as a format sees it: a write that the system only
// claims to have made, content by name through a handle, a handle whose
// file cannot be told, and a volume without a serial number.
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_ops_support_windows.h"
#include "save_test_support.h"
#include "tablora/save_file.h"
#include "temporary_folder.h"

namespace tablora::test {
namespace {

constexpr char kOld[] = "old content\r\n";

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

// The system cannot say which file a handle is: Wine, for a standard
// output that a Linux shell redirected to a file.
class NoIdentityOps : public ForwardingFileOps {
 public:
  BOOL Information(HANDLE, BY_HANDLE_FILE_INFORMATION*) override {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
};

// Through a handle whose identity cannot be read, a file on a disk could
// be the input, and is refused before anything is written; a pipe never
// is the input, and is written.
TEST(WindowsSaveFile, AHandleOfUnknownIdentity) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("in.idd"), kOld);
  const std::optional<FileIdentity> input = FileIdentity::OfPath(folder.Path("in.idd"));
  ASSERT_TRUE(input.has_value());
  SaveFileOptions options;
  options.source = SourceFile{folder.Path("in.idd"), *input, {}};
  NoIdentityOps ops;

  // A file on a disk: the input itself, opened for appending.
  const int file = _open(folder.Path("in.idd").c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
  ASSERT_GE(file, 0);
  try {
    SaveFile save(file, "-", options, ops);
    save.Write("new content");
    save.Commit();
    ADD_FAILURE() << "a file of unknown identity was written";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), ("Cannot tell whether it is the input file: " +
                                InOutErrorText(ERROR_INVALID_HANDLE))
                                   .c_str());
  }
  _close(file);
  EXPECT_EQ(ReadFile(folder.Path("in.idd")), kOld);

  // A pipe.
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16));
  const int pipe = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), 0);
  ASSERT_GE(pipe, 0);
  {
    SaveFile save(pipe, "-", options, ops);
    save.Write("new content");
    save.Commit();
  }
  _close(pipe);
  char received[64] = {};
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(readEnd, received, sizeof received - 1, &got, nullptr));
  CloseHandle(readEnd);
  EXPECT_EQ(std::string(received, got), "new content");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.idd"});
}

// A volume without a serial number, as Wine shows every file system
// mounted below a drive's root.
class NoSerialOps : public ForwardingFileOps {
 public:
  BOOL Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) override {
    if (!ForwardingFileOps::Information(file, info)) return FALSE;
    info->dwVolumeSerialNumber = 0;
    return TRUE;
  }
};

// There, an identity may be another volume's file's: it is the source only
// where the bytes are those read. The file the source's name names is
// found by its final path, in any case, whatever the identities say.
TEST(WindowsSaveFile, OnAVolumeWithoutSerialNumber) {
  const TemporaryFolder folder;
  const std::string read = "the bytes read\r\n";
  WriteFile(folder.Path("in.idd"), read);
  WriteFile(folder.Path("other.csv"), "other bytes!!!\r\n");
  ASSERT_EQ(ReadFile(folder.Path("other.csv")).size(), read.size());
  NoSerialOps ops;
  // The numbers as the volume gives them, serial 0.
  const auto numberOf = [&](const std::string& path) {
    return FileIdentity{0, FileIdentity::OfPath(path)->inode};
  };
  const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(read.data()),
                                            read.size()};
  const struct {
    const char* name;
    SourceFile source;
    std::string target;
    bool refused;
  } cases[] = {
      // Another file that happens to have the number of the file read.
      {"SameNumberOtherBytes",
       {"elsewhere.idd", numberOf(folder.Path("other.csv")), bytes},
       "other.csv",
       false},
      {"SameNumberSameBytes",
       {"elsewhere.idd", numberOf(folder.Path("in.idd")), bytes},
       "in.idd",
       true},
      {"TheSourcesNameInCapitals", {folder.Path("in.idd"), std::nullopt, {}}, "IN.IDD", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = ReadFile(folder.Path(c.target));
    SaveFileOptions options;
    options.source = c.source;
    bool refused = false;
    try {
      SaveFile save(folder.Path(c.target), options, ops);
      save.Write("the table");
      save.Commit();
    } catch (const ESameFileError&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(ReadFile(folder.Path(c.target)), c.refused ? before : "the table");
    WriteFile(folder.Path(c.target), before);
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.idd", "other.csv"}));
}

}  // namespace
}  // namespace tablora::test
