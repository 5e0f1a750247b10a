// The save on Windows as a format sees it: a write that the system only
// claims to have made, content by name through a handle, a handle whose
// file cannot be told, a volume without a serial number, and the security
// of the file replaced.
// windows.h as the save takes it, before sddl.h.
#include "tablora/file_ops.h"

#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "file_identity.h"
#include "file_ops_support_windows.h"
#include "save_test_support.h"
#include "tablora/save_file.h"
#include "temporary_folder.h"

namespace tablora::test {
namespace {

constexpr char kOld[] = "old content\r\n";

// Through a handle, content held until the commit (for a format that goes
// back over it) is written through then, appended where the handle
// appends, and never when the save is not committed.
TEST(WindowsSaveFile, HeldContentGoesThroughAHandleAtTheCommit) {
  const TemporaryFolder folder;
  std::FILE* out = std::fopen(folder.Path("log").c_str(), "ab");
  ASSERT_NE(out, nullptr);
  SaveFileOptions held;
  held.holdStreamContent = true;
  {
    SaveFile save(_fileno(out), "-", held);
    WriteGoingOver(save, "never committed");
  }
  {
    SaveFile save(_fileno(out), "-", held);
    WriteGoingOver(save, "gone over");
    save.Commit();
  }
  std::fclose(out);
  EXPECT_EQ(ReadFile(folder.Path("log")), "gone over");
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
  const std::optional<FileIdentity> input = IdentityOfPath(folder.Path("in.idd"));
  ASSERT_TRUE(input.has_value());
  SaveFileOptions options;
  options.source = SourceFile{folder.Path("in.idd"), *input, {}, {}};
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
                                InOutErrorText(SystemError(ERROR_INVALID_HANDLE)))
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
    return FileIdentity{0, IdentityOfPath(path)->inode};
  };
  const std::span<const std::uint8_t> bytes = BytesOf(read);
  const struct {
    const char* name;
    SourceFile source;
    std::string target;
    bool refused;
  } cases[] = {
      // Another file that happens to have the number of the file read.
      {"SameNumberOtherBytes",
       {"elsewhere.idd", numberOf(folder.Path("other.csv")), bytes, {}},
       "other.csv",
       false},
      {"SameNumberSameBytes",
       {"elsewhere.idd", numberOf(folder.Path("in.idd")), bytes, {}},
       "in.idd",
       true},
      {"TheSourcesNameInCapitals", {folder.Path("in.idd"), std::nullopt, {}, {}}, "IN.IDD", true},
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

// The security descriptor of the file at path (UTF-8): its owner, group and
// DACL in the system's string form.
std::wstring SecurityOf(const std::string& path) {
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));
  const HANDLE file =
      CreateFileW(name.c_str(), READ_CONTROL, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  std::vector<std::byte> descriptor(4096);
  DWORD needed = 0;
  const BOOL read = GetKernelObjectSecurity(file, kParts, descriptor.data(),
                                            static_cast<DWORD>(descriptor.size()), &needed);
  CloseHandle(file);
  EXPECT_TRUE(read) << path;
  LPWSTR text = nullptr;
  if (!read || !ConvertSecurityDescriptorToStringSecurityDescriptorW(
                   descriptor.data(), SDDL_REVISION_1, kParts, &text, nullptr))
    return L"";
  std::wstring result = text;
  LocalFree(text);
  return result;
}

// This process's user, in the system's string form (S-1-5-21-...).
std::wstring UserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::vector<std::byte> user(256);
  DWORD size = 0;
  EXPECT_TRUE(
      GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
  CloseHandle(token);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  std::wstring result = text;
  LocalFree(text);
  return result;
}

// A security descriptor from its string form.
struct Descriptor {
  explicit Descriptor(const std::wstring& text) {
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                     &value, &size))
        << GetLastError();
  }
  ~Descriptor() { LocalFree(value); }
  PSECURITY_DESCRIPTOR value = nullptr;
  ULONG size = 0;
};

void SetDacl(const std::string& path, const std::wstring& dacl) {
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));
  const HANDLE file =
      CreateFileW(name.c_str(), READ_CONTROL | WRITE_DAC, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  const Descriptor descriptor(dacl);
  EXPECT_TRUE(SetKernelObjectSecurity(
      file, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor.value));
  CloseHandle(file);
}

// A file that has a DACL of its own keeps it when it is saved over: the new
// file takes the old one's security descriptor before it is put in place,
// and nobody gets access that they did not have, as a new file in the
// folder would give them. (Wine keeps no DACL itself: it turns one into
// the file's Unix permission bits and back, which still shows whether
// everybody may read the file.)
TEST(WindowsSaveFile, TheReplacedFilesSecurityIsTakenOver) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("out.csv"), kOld);
  SetDacl(folder.Path("out.csv"), L"D:P(A;;FA;;;SY)(A;;FA;;;" + UserSid() + L")");
  const std::wstring before = SecurityOf(folder.Path("out.csv"));
  WriteFile(folder.Path("plain.csv"), kOld);
  ASSERT_NE(SecurityOf(folder.Path("plain.csv")), before) << "a new file would show nothing";
  for (const bool goingOver : {false, true}) {
    SCOPED_TRACE(goingOver ? "gone over" : "written");
    EXPECT_EQ(SaveError(folder.Path("out.csv"), "the table", goingOver), "");
    EXPECT_EQ(ReadFile(folder.Path("out.csv")), "the table");
    EXPECT_EQ(SecurityOf(folder.Path("out.csv")), before);
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.csv", "plain.csv"}));
}

// What Wine cannot keep, through the seam: the new file is asked to take
// the old file's DACL entry for entry, protected from inheritance as it is,
// and its owner and group, which only a process that may restore files
// may give, and which the save goes on without.
TEST(WindowsSaveFile, TheWholeDaclIsAskedForAndTheOwnerTried) {
  const TemporaryFolder folder;
  const std::string target = folder.Path("out.csv");
  WriteFile(target, kOld);
  const std::wstring dacl =
      L"D:PAI(A;;FA;;;SY)(A;;FR;;;S-1-5-21-1-2-3-1001)(A;ID;FA;;;" + UserSid() + L")";
  const std::wstring foreign = L"O:S-1-5-21-1-2-3-1001G:S-1-5-21-1-2-3-513";
  struct RecordingOps : ForwardingFileOps {
    explicit RecordingOps(const std::wstring& old) : descriptor(old) {}
    HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) override {
      const HANDLE file = ForwardingFileOps::Create(path, access, share, disposition, flags);
      if (access == READ_CONTROL) old = file;
      return file;
    }
    // The old file's descriptor is the one made up.
    BOOL GetSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR into, DWORD size,
                     DWORD* needed) override {
      if (file != old) return ForwardingFileOps::GetSecurity(file, what, into, size, needed);
      *needed = descriptor.size;
      if (size < descriptor.size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      std::memcpy(into, descriptor.value, descriptor.size);
      return TRUE;
    }
    BOOL SetSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR given) override {
      LPWSTR text = nullptr;
      ConvertSecurityDescriptorToStringSecurityDescriptorW(
          given, SDDL_REVISION_1, what & ~PROTECTED_DACL_SECURITY_INFORMATION, &text, nullptr);
      set.emplace_back(what, text != nullptr ? text : L"");
      LocalFree(text);
      return ForwardingFileOps::SetSecurity(file, what, given);
    }
    Descriptor descriptor;
    HANDLE old = INVALID_HANDLE_VALUE;
    std::vector<std::pair<SECURITY_INFORMATION, std::wstring>> set;
  } ops(foreign + dacl);
  EXPECT_EQ(SaveError(target, "the table", false, ops), "");
  EXPECT_EQ(ReadFile(target), "the table");
  const std::vector<std::pair<SECURITY_INFORMATION, std::wstring>> expected = {
      {DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, dacl},
      {OWNER_SECURITY_INFORMATION, L"O:S-1-5-21-1-2-3-1001"},
      {GROUP_SECURITY_INFORMATION, L"G:S-1-5-21-1-2-3-513"},
  };
  EXPECT_EQ(ops.set, expected);
}

}  // namespace
}  // namespace tablora::test
