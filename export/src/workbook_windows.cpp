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

// The temporary folder, without the separator at its end that the C
// library's stat() refuses; empty when there is none.
std::wstring TemporaryFolder() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) return {};
  folder.resize(length);
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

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
// names in the ANSI code page: the temporary folder's name there, or its
// short name where the long one does not fit. Where neither does, the
// choice is tmpfileplus's: %TMP%, %TEMP%, else the working folder.
std::string WorkbookScratchFolder() {
  const std::wstring folder = TemporaryFolder();
  if (folder.empty()) return {};
  if (std::string name = InAnsiCodePage(folder); !name.empty()) return name;
  std::wstring shortName(MAX_PATH + 1, L'\0');
  const DWORD length =
      GetShortPathNameW(folder.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
  if (length == 0 || length >= shortName.size()) return {};
  shortName.resize(length);
  return InAnsiCodePage(shortName);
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

// Windows has no descriptor or file size limit that libxlsxwriter would
// meet: only the room in the temporary folder is asked.
int LikelyWorkbookCause(std::uint64_t bytes) {
  const std::wstring folder = TemporaryFolder();
  ULARGE_INTEGER available{};
  if (!folder.empty() && GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) &&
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

}  // namespace tablora
