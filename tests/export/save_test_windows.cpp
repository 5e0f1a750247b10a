// Saving on Windows: the target's spellings, devices and pipes, the file
// the table was read from, a target that another program holds, and the
// temporary file that nobody else may open.
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export_test_support.h"
#include "file_identity.h"
#include "file_ops_support_windows.h"
#include "tablora/winsys.h"

namespace tablora::test {
namespace {

namespace fs = std::filesystem;

constexpr char kOldContent[] = "the old content\r\n";

const Bytes kTable = HexBytes(
    "00 01 00 02 05 00 17 FF 00 21 00 00 00 00 00 0A "
    "12 34 56 78 9A BC DE F0 01 23 45 67 89 AB CD EF");

// The path in UTF-8 with Windows' separators.
std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ReadPath(const fs::path& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
  std::string text;
  char piece[4096];
  DWORD got = 0;
  while (::ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) text.append(piece, got);
  CloseHandle(file);
  return text;
}

std::vector<std::string> Names(const fs::path& folder) {
  if (!fs::is_directory(folder)) return {"<no such folder>"};
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(Utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { expected_ = FormatTable(table_.Data(), table_.Size()); }

  fs::path Folder() const { return PathOf(folder_.Path()); }

  const LowMemoryTable table_{kTable};
  std::string expected_;
  TemporaryFolder folder_;
};

// Every spelling of a path names the same file: both separators, a drive
// letter, a relative path, names beyond the ANSI code page. Existing files
// are replaced, with CR LF line ends as they are.
TEST_F(WindowsSaveTest, SpellingsOfTheTarget) {
  const std::string folder = folder_.Path();
  ASSERT_EQ(folder.substr(1, 2), ":/") << "the temporary folder has a drive letter";
  fs::create_directory(Folder() / "sub");
  const struct {
    const char* name;
    std::string target;  // as given to ExportTable
    fs::path written;    // where the CSV must be
    bool exists;         // whether the target exists before
  } cases[] = {
      {"forward slashes", folder + "/out.csv", Folder() / "out.csv", false},
      {"backslashes", Backslashed(folder + "/out.csv"), Folder() / "out.csv", true},
      {"mixed separators", Backslashed(folder) + "/sub\\mixed.csv", Folder() / "sub" / "mixed.csv",
       false},
      {"dot folders", folder + "\\sub\\..\\dots.csv", Folder() / "dots.csv", false},
      {"Unicode name", folder + "/Ausgabe ✓.csv", Folder() / u8"Ausgabe ✓.csv", false},
      {"Unicode name, replaced", folder + "/Prüfung ✓ 東京.csv", Folder() / u8"Prüfung ✓ 東京.csv",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exists) {
      WriteFile(Utf8(c.written), kOldContent);
    } else {
      fs::remove(c.written);
    }
    EXPECT_EQ(ExportError(c.target, table_.Block()), "");
    EXPECT_EQ(ReadPath(c.written), expected_);
    for (const std::string& name : Names(c.written.parent_path()))
      EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
  }

  // Relative to the working folder, also with the drive only.
  const fs::path working = fs::current_path();
  fs::current_path(Folder());
  EXPECT_EQ(ExportError("sub\\relative.csv", table_.Block()), "");
  EXPECT_EQ(ExportError(folder.substr(0, 2) + "drive-relative.csv", table_.Block()), "");
  fs::current_path(working);
  EXPECT_EQ(ReadPath(Folder() / "sub" / "relative.csv"), expected_);
  EXPECT_EQ(ReadPath(Folder() / "drive-relative.csv"), expected_);
}

// Refusals name the same failures as on other systems, and change nothing.
TEST_F(WindowsSaveTest, RefusalsChangeNothing) {
  const std::string folder = folder_.Path();
  fs::create_directory(Folder() / "folder");
  WriteFile(folder_.Path("old.csv"), kOldContent);
  const struct {
    std::string target;
    std::string error;
  } cases[] = {
      {folder + "/folder", "File access denied"},
      {folder + "\\folder\\", "File access denied"},
      {folder + "/missing/out.csv", "Path not found"},
      // Linux says "Path not found" here (ENOTDIR); Windows calls the name
      // itself wrong.
      {folder + "/old.csv\\", "Invalid filename"},
      {folder + "/bad\xFF.csv", "Invalid filename"},
      {"", "Path not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(ExportError(c.target, table_.Block()), c.error);
    EXPECT_EQ(Names(Folder()), (std::vector<std::string>{"folder", "old.csv"}));
    EXPECT_EQ(ReadFile(folder_.Path("old.csv")), kOldContent);
  }
}

// A target that another program holds open without sharing it keeps its
// content, and no temporary file stays beside it.
TEST_F(WindowsSaveTest, TargetHeldOpenWithoutSharing) {
  const fs::path target = Folder() / "held.csv";
  WriteFile(Utf8(target), kOldContent);
  const HANDLE held =
      CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string error = ExportError(Utf8(target), table_.Block());
  CloseHandle(held);
  EXPECT_EQ(error, InOutErrorText(SystemError(ERROR_SHARING_VIOLATION)));
  EXPECT_TRUE(error.starts_with("I/O error 32 (")) << error;
  EXPECT_EQ(ReadPath(target), kOldContent);
  EXPECT_EQ(Names(Folder()), std::vector<std::string>{"held.csv"});
}

// A read-only file is refused whoever saves (Wine runs as root here, who
// could replace it), and stays read-only with its content.
TEST_F(WindowsSaveTest, ReadOnlyTargetIsRefused) {
  const fs::path target = Folder() / "read-only.csv";
  WriteFile(Utf8(target), kOldContent);
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ExportError(Utf8(target), table_.Block()), "File access denied");
  EXPECT_EQ(ReadPath(target), kOldContent);
  EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Names(Folder()), std::vector<std::string>{"read-only.csv"});
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The file the table was read from is never replaced, whatever the
// spelling: Windows' names ignore case, and both separators work.
TEST_F(WindowsSaveTest, SourceIsNeverReplaced) {
  const std::string source = folder_.Path("Input.idd");
  WriteFile(source, kOldContent);
  const std::optional<FileIdentity> identity = IdentityOfPath(source);
  ASSERT_TRUE(identity.has_value());
  SaveOptions options;
  options.source = SourceFile{source, *identity, {}, {}};
  const std::string folder = folder_.Path();
  for (const std::string& target :
       {source, Backslashed(source), folder + "/INPUT.IDD", folder + "/sub/../input.idd"}) {
    SCOPED_TRACE(target);
    try {
      ExportTable(target, table_.Block(), options);
      ADD_FAILURE() << "the source was written";
    } catch (const ESameFileError& error) {
      EXPECT_EQ(error.Source(), source);
      EXPECT_EQ(error.Target(), target);
    }
    EXPECT_EQ(ReadFile(source), kOldContent);
    EXPECT_EQ(Names(Folder()), std::vector<std::string>{"Input.idd"});
  }
  // Another file of the folder is written as usual.
  EXPECT_EQ(ExportError(folder + "/other.csv", table_.Block(), options), "");
}

// Devices are written through: nothing named NUL appears.
TEST_F(WindowsSaveTest, DevicesAreWrittenThrough) {
  const fs::path working = fs::current_path();
  fs::current_path(Folder());
  const std::vector<std::string> targets{"NUL", "nul", "nul.csv", "\\\\.\\NUL",
                                         folder_.Path("NUL")};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    EXPECT_EQ(ExportError(target, table_.Block()), "");
  }
  fs::current_path(working);
  EXPECT_TRUE(Names(Folder()).empty());
}

// A named pipe gets the CSV as it is, from a reader in another thread.
TEST_F(WindowsSaveTest, NamedPipeGetsTheCsv) {
  const std::wstring name =
      L"\\\\.\\pipe\\tablora-save-test-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  std::string received;
  std::thread reader([&] {
    // The writer may have come, or even gone, before the server waits; what
    // it wrote is in the pipe all the same.
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED &&
        GetLastError() != ERROR_NO_DATA)
      return;
    char piece[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, piece, sizeof piece, &got, nullptr) && got > 0)
      received.append(piece, got);
  });
  const std::string target(name.begin(), name.end());  // ASCII
  const std::string error = ExportError(target, table_.Block());
  reader.join();
  CloseHandle(pipe);
  EXPECT_EQ(error, "");
  EXPECT_EQ(received, expected_);
  EXPECT_TRUE(Names(Folder()).empty());
}

// While the text is written, the temporary file exists beside the target,
// but no other program may open it; on success nothing but the target is
// left.
class PeekingOps : public ForwardingFileOps {
 public:
  explicit PeekingOps(fs::path folder) : folder_(std::move(folder)) {}

  BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
    if (!peeked_) {
      peeked_ = true;
      for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = Utf8(entry.path().filename());
        if (!name.starts_with(".")) continue;
        temporaryNames_.push_back(name);
        const HANDLE other = CreateFileW(entry.path().c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        if (other != INVALID_HANDLE_VALUE) {
          opened_ = true;
          CloseHandle(other);
        }
      }
    }
    return ForwardingFileOps::Write(file, data, size, written);
  }

  fs::path folder_;
  bool peeked_ = false;
  bool opened_ = false;
  std::vector<std::string> temporaryNames_;
};

TEST_F(WindowsSaveTest, TemporaryFileIsPrivate) {
  WriteFile(folder_.Path("out.csv"), kOldContent);
  PeekingOps ops(Folder());
  EXPECT_EQ(ExportError(folder_.Path("out.csv"), table_.Block(), {}, ops), "");
  ASSERT_EQ(ops.temporaryNames_.size(), 1u);
  EXPECT_TRUE(IsTemporaryName(ops.temporaryNames_[0], "out.csv")) << ops.temporaryNames_[0];
  EXPECT_FALSE(ops.opened_) << "another program could open the temporary file";
  EXPECT_EQ(ReadFile(folder_.Path("out.csv")), expected_);
  EXPECT_EQ(Names(Folder()), std::vector<std::string>{"out.csv"});
}

// A save ended from outside while it writes leaves the target as it was and
// no temporary file: Windows removes the file, marked for deletion, with
// its last handle, however the program ends.
TEST_F(WindowsSaveTest, EndedSaveLeavesNothing) {
  const std::optional<std::wstring> self = winsys::ModuleFileName();
  ASSERT_TRUE(self) << "GetModuleFileNameW: " << GetLastError();
  const fs::path child = fs::path(*self).parent_path() / "save_child_windows.exe";
  const TemporaryFolder markers;
  const std::string marker = markers.Path("started");
  WriteFile(folder_.Path("out.csv"), kOldContent);

  std::wstring command = L"\"" + child.wstring() + L"\" \"" +
                         PathOf(folder_.Path("out.csv")).wstring() + L"\" \"" +
                         PathOf(marker).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  for (int wait = 0; wait < 400 && !Exists(marker); ++wait) Sleep(50);
  const bool started = Exists(marker);
  std::vector<std::string> whileWriting = Names(Folder());
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  ASSERT_TRUE(started) << "the save did not start writing";
  ASSERT_EQ(whileWriting.size(), 2u);
  EXPECT_TRUE(IsTemporaryName(whileWriting[0], "out.csv")) << whileWriting[0];
  EXPECT_EQ(Names(Folder()), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(ReadFile(folder_.Path("out.csv")), kOldContent);
}

// Another program swaps the target's folder for the input's while the save
// runs: it moves the folder away and puts the input's folder, which holds
// the input under the target's name, in its place. The save holds the
// folder open without sharing it for deletion, so the move fails, and the
// rename goes by that folder: the table lands where it was checked, and
// the input keeps its content.
class SwappingOps : public ForwardingFileOps {
 public:
  enum class When { kFirstWrite, kRename };
  SwappingOps(When when, fs::path root) : when_(when), root_(std::move(root)) {}

  BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
    if (when_ == When::kFirstWrite) Swap();
    return ForwardingFileOps::Write(file, data, size, written);
  }
  BOOL SetInformationNt(HANDLE file, void* info, ULONG size, FILE_INFORMATION_CLASS kind) override {
    if (when_ == When::kRename && kind == FileRenameInformation) Swap();
    return ForwardingFileOps::SetInformationNt(file, info, size, kind);
  }

  bool tried_ = false;
  DWORD moveError_ = ERROR_SUCCESS;

 private:
  void Swap() {
    if (tried_) return;
    tried_ = true;
    if (MoveFileExW((root_ / "out").c_str(), (root_ / "moved").c_str(), 0)) {
      MoveFileExW((root_ / "in").c_str(), (root_ / "out").c_str(), 0);
    } else {
      moveError_ = GetLastError();
    }
  }

  const When when_;
  const fs::path root_;
};

TEST_F(WindowsSaveTest, TargetFolderCannotBeSwapped) {
  const struct {
    const char* name;
    SwappingOps::When when;
  } cases[] = {
      {"while the table is written", SwappingOps::When::kFirstWrite},
      {"at the rename", SwappingOps::When::kRename},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryFolder root;
    const fs::path rootPath = PathOf(root.Path());
    fs::create_directory(rootPath / "in");
    fs::create_directory(rootPath / "out");
    const std::string source = Utf8(rootPath / "in" / "data.idd");
    WriteFile(source, "the input\r\n");
    WriteFile(Utf8(rootPath / "out" / "data.idd"), kOldContent);
    const std::optional<FileIdentity> identity = IdentityOfPath(source);
    ASSERT_TRUE(identity.has_value());
    SaveOptions options;
    options.source = SourceFile{source, *identity, {}, {}};

    SwappingOps ops(c.when, rootPath);
    EXPECT_EQ(ExportError(Utf8(rootPath / "out" / "data.idd"), table_.Block(), options, ops), "");
    EXPECT_TRUE(ops.tried_);
    EXPECT_EQ(ops.moveError_, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Names(rootPath), (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(ReadPath(rootPath / "in" / "data.idd"), "the input\r\n");
    EXPECT_EQ(Names(rootPath / "in"), std::vector<std::string>{"data.idd"});
    EXPECT_EQ(ReadPath(rootPath / "out" / "data.idd"), expected_);
    EXPECT_EQ(Names(rootPath / "out"), std::vector<std::string>{"data.idd"});
  }
}

// A drive's root folder is a folder like any other: the rename goes by it.
TEST_F(WindowsSaveTest, TargetInADrivesRoot) {
  const std::string root = folder_.Path().substr(0, 3);  // "C:/"
  const fs::path target =
      PathOf(root) / ("tablora-root-test-" + std::to_string(GetCurrentProcessId()) + ".csv");
  WriteFile(Utf8(target), kOldContent);
  const std::vector<std::string> before = Names(PathOf(root));
  EXPECT_EQ(ExportError(Backslashed(Utf8(target)), table_.Block()), "");
  EXPECT_EQ(ReadPath(target), expected_);
  EXPECT_EQ(Names(PathOf(root)), before);
  fs::remove(target);
}

// WriteTable writes the descriptor's handle in binary, and fails clearly
// on a handle that cannot be written.
TEST(WindowsWriteTable, ReportsWriteErrors) {
  const LowMemoryTable table(kTable);
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(readEnd), 0);
  ASSERT_GE(fd, 0);
  try {
    WriteTable(fd, table.Data(), table.Size());
    ADD_FAILURE() << "writing to the reading end of a pipe succeeded";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), "File access denied");
  }
  _close(fd);
  CloseHandle(writeEnd);
}

}  // namespace
}  // namespace tablora::test
