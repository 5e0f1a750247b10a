// What every Windows file of the save shares: names in UTF-16, handles
// opened through FileOps and closed once, what they are and their paths,
// whole writes, and the mark that deletes a file with its last handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tablora/file_ops.h"
#include "tablora/save_file.h"
#include "tablora/winsys.h"

namespace tablora {

// Raises the system's error code (a GetLastError value); FailLast() the
// last error.
[[noreturn]] void Fail(DWORD code);
[[noreturn]] void FailLast();
// The last error as a code.
std::error_code LastError();

// Names in UTF-8, as Tablora has them, and in UTF-16, as Windows takes
// them: a name that is not UTF-8 is an invalid name. (Back in UTF-8, an
// unpaired surrogate becomes U+FFFD: winsys::Utf8.)
std::wstring Widen(std::string_view text);

// Closes through FileOps, the tests' seam.
struct FileOpsCloser {
  FileOps* ops = nullptr;
  BOOL operator()(HANDLE handle) const { return ops->Close(handle); }
};

// An open handle, closed through FileOps when it goes out of scope unless
// Close() or Discard() closed it already.
using Handle = winsys::UniqueHandle<FileOpsCloser>;

Handle Owned(FileOps& ops, HANDLE handle);

// Closes handle and checks that: the handle is gone after a failed close
// too, so it is never closed twice.
void Close(Handle& handle);

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);
BY_HANDLE_FILE_INFORMATION InformationOrFail(FileOps& ops, HANDLE file);
// Whether info is of a file, not a folder, of size bytes.
bool IsFileOfSize(const BY_HANDLE_FILE_INFORMATION& info, std::uint64_t size);

// What path names now, opened only to be looked at; nothing where nothing
// is.
std::optional<Handle> Look(FileOps& ops, const std::wstring& path);

bool IsSeparator(wchar_t c);
// Paths of any length: the buffer grows to what the call asks for.
std::wstring FullPath(FileOps& ops, const std::wstring& path);
// The path of the file open as file, with every link and junction on the
// way resolved, as Windows resolved them to open it.
std::wstring FinalPath(FileOps& ops, HANDLE file);

// The size of the pieces handed to WriteFile and ReadFile.
inline constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

void WriteAll(FileOps& ops, HANDLE file, const char* data, std::size_t size);

// Marks the file open as file for deletion when its last handle closes, or
// takes the mark off; false, with the last error, where it cannot.
bool MarkForDeletion(FileOps& ops, HANDLE file, bool deleted);

// The handle of the C library's descriptor fd.
HANDLE HandleOf(int fd);

}  // namespace tablora
