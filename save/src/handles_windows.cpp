// What every Windows file of the save shares (handles_windows.h).
#include "handles_windows.h"

#include <io.h>

#include <algorithm>
#include <utility>

namespace tablora {

// Wraps the FileOps calls so that a failure becomes an EInOutError carrying the system's code and
// an opened file becomes a Handle that closes itself. The last error is read straight after the
// failed call, since any later call may overwrite it. Two functions answer instead of throwing
// where the caller has a choice: Look returns nothing for a missing path, and MarkForDeletion
// returns false.
void Fail(DWORD code) { throw EInOutError(SystemError(static_cast<int>(code))); }
void FailLast() { Fail(GetLastError()); }
std::error_code LastError() { return SystemError(static_cast<int>(GetLastError())); }

std::wstring Widen(std::string_view text) {
  std::optional<std::wstring> wide = winsys::Utf16IfValid(text);
  if (!wide) Fail(ERROR_INVALID_NAME);  // not UTF-8
  return std::move(*wide);
}

// The Handle keeps only a pointer to ops, so ops must outlive it.
Handle Owned(FileOps& ops, HANDLE handle) { return Handle(handle, FileOpsCloser{&ops}); }

void Close(Handle& handle) {
  if (!handle.Close()) FailLast();
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  // The index is widened before the shift, because shifting a 32-bit DWORD by 32 is undefined.
  // High 1 and low 2 give 0x100000002. The serial number is needed too, as an index is unique only
  // within its volume.
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

BY_HANDLE_FILE_INFORMATION InformationOrFail(FileOps& ops, HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!ops.Information(file, &info)) FailLast();
  return info;
}

bool IsFileOfSize(const BY_HANDLE_FILE_INFORMATION& info, std::uint64_t size) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow) == size;
}

std::optional<Handle> Look(FileOps& ops, const std::wstring& path) {
  // Asking for attributes alone and sharing everything keeps this handle out of the way of other
  // users of the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
  const HANDLE file = ops.Create(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Only these two mean that nothing is there; any other error, such as denied access, is raised
    // so that an existing file is not taken for a missing one.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    Fail(error);
  }
  return Owned(ops, file);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring FullPath(FileOps& ops, const std::wstring& path) {
  std::optional<std::wstring> full = winsys::GrownPath(
      [&](wchar_t* buffer, DWORD size) { return ops.FullPath(path.c_str(), size, buffer); });
  if (!full) FailLast();
  return std::move(*full);
}

std::wstring FinalPath(FileOps& ops, HANDLE file) {
  std::optional<std::wstring> path = winsys::GrownPath([&](wchar_t* buffer, DWORD size) {
    return ops.FinalPath(file, buffer, size, FILE_NAME_NORMALIZED);
  });
  if (!path) FailLast();
  return std::move(*path);
}

void WriteAll(FileOps& ops, HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    // The minimum is taken before narrowing to 32 bits, or 5 GiB would shrink to 1 GiB. A write of
    // 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, kWriteBufferSize));
    DWORD written = 0;
    if (!ops.Write(file, data, piece, &written)) FailLast();
    // A write that makes no progress would otherwise loop for ever.
    if (written == 0) Fail(ERROR_WRITE_FAULT);
    // Advances by what was written, not by piece, so a short write resumes at the first byte left
    // over.
    data += written;
    size -= written;
  }
}

bool MarkForDeletion(FileOps& ops, HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ops.SetInformation(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

HANDLE HandleOf(int fd) {
  // The descriptor still owns this handle: wrapping it in Owned() would close it twice.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) Fail(ERROR_INVALID_HANDLE);
  return handle;
}

}  // namespace tablora
