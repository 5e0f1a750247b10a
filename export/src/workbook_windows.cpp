// The workbook's system calls on Windows, where libxlsxwriter is linked in
// (workbook_linked.cpp).
#include "workbook_system.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <iowin32.h>  // after unzip.h, which it needs

#include <cerrno>
#include <optional>
#include <string>

#include "tablora/winsys.h"

namespace tablora {
namespace {

// name in the ANSI code page, exactly; nothing when a character has no
// place there.
std::string InAnsiCodePage(const std::wstring& name) {
  if (name.empty()) return {};
  BOOL lost = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(),
                                       static_cast<int>(name.size()), nullptr, 0, nullptr, &lost);
  if (size <= 0 || lost) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), static_cast<int>(name.size()),
                      text.data(), size, nullptr, &lost);
  return lost ? std::string() : text;
}

}  // namespace

const int kWorkbookInOutError = ERROR_WRITE_FAULT;
const int kWorkbookNoMemory = ERROR_NOT_ENOUGH_MEMORY;
const int kWorkbookBadName = ERROR_INVALID_NAME;

bool IsDescriptorShortage(int errorCode) { return errorCode == ERROR_TOO_MANY_OPEN_FILES; }

// Descriptor 2 points at NUL for the while. A program without a console
// has no descriptor 2, and nothing to quiet.
struct QuietStandardError::Saved {
  int descriptor = -1;
};

QuietStandardError::QuietStandardError() {
  const int saved = _dup(2);
  if (saved < 0) return;
  const int nul = _open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (nul < 0 || _dup2(nul, 2) != 0) {
    if (nul >= 0) _close(nul);
    _close(saved);
    return;
  }
  _close(nul);
  saved_ = std::make_unique<Saved>(Saved{saved});
}

QuietStandardError::~QuietStandardError() {
  if (!saved_) return;
  _dup2(saved_->descriptor, 2);
  _close(saved_->descriptor);
}

// tmpfileplus opens its files with the C library's narrow calls, which take
// names in the ANSI code page: the folder's name there, or its short name
// where the long one does not fit.
std::string LibraryFolderName(const std::string& folder) {
  const std::optional<std::wstring> wide = winsys::Utf16IfValid(folder);
  if (!wide || wide->empty()) return {};
  if (std::string name = InAnsiCodePage(*wide); !name.empty()) return name;
  const std::optional<std::wstring> shortName =
      winsys::GrownPath([&wide](wchar_t* buffer, DWORD size) {
        return GetShortPathNameW(wide->c_str(), buffer, size);
      });
  return shortName ? InAnsiCodePage(*shortName) : std::string();
}

int WorkbookCauseOf(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EIO:
      return ERROR_WRITE_FAULT;
    default:
      return 0;
  }
}

// minizip writes through iowin32.c, which leaves Windows' error, or
// through the C library, which leaves errno.
int ZipWriteCause() {
  switch (const DWORD error = GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ERROR_DISK_FULL;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_WRITE_FAULT:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_FILE_TOO_LARGE:
      return static_cast<int>(error);
    default:
      return WorkbookCauseOf(errno);
  }
}

// Windows has no descriptor or file size limit that libxlsxwriter would
// meet: only the room in the folder is asked.
int LikelyWorkbookCause(const std::string& folder, std::uint64_t bytes) {
  const std::optional<std::wstring> wide = winsys::Utf16IfValid(folder);
  ULARGE_INTEGER available{};
  if (wide && !wide->empty() && GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr) &&
      available.QuadPart < bytes)
    return ERROR_DISK_FULL;
  return 0;
}

// By its UTF-16 name, with minizip's Windows calls (iowin32.c, which shares
// the file with a handle that may delete it: the save's own).
// A name that is not UTF-8, or none, opens nothing.
unzFile OpenZipToRead(const std::string& path) {
  const std::optional<std::wstring> wide = winsys::Utf16IfValid(path);
  if (!wide || wide->empty()) return nullptr;
  zlib_filefunc64_def functions;
  fill_win32_filefunc64W(&functions);
  return unzOpen2_64(wide->c_str(), &functions);
}

zipFile OpenZipToWrite(const std::string& path) {
  const std::optional<std::wstring> wide = winsys::Utf16IfValid(path);
  if (!wide || wide->empty()) {
    errno = ENOENT;
    return nullptr;
  }
  zlib_filefunc64_def functions;
  fill_win32_filefunc64W(&functions);
  errno = 0;
  return zipOpen2_64(wide->c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
}

}  // namespace tablora
