// Reading a file on Windows.
//
// HDF_Read keeps its 8-bit path, and on Windows that path is UTF-8: it is
// turned into UTF-16 here and opened with the wide calls, so that any file
// name opens, whatever the system's ANSI code page. (The other way, a
// manifest that makes UTF-8 the process's code page, would need Windows 10
// 1903 or later and binds every program that links HDFlib.) A path that is
// not UTF-8 fails to open, as a name that no file has.
//
// The file is opened for reading only and shared for reading, writing and
// deleting, so that it stays usable for others while it is read; the data
// is copied, so nothing depends on the file after the read.
#include "file_image.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "HDFlib.h"
#include "failure.h"
#include "system_error_windows.h"
#include "tablora/winsys.h"

namespace hdflib {

namespace {

// What Linux says for a folder; Windows only says that access is denied.
constexpr char kIsAFolderText[] = "cannot open the file: Is a directory";

[[noreturn]] void FailOpening(DWORD code) {
  FailWithSystemError(HDF_E_OPEN, "cannot open the file", code);
}

[[noreturn]] void FailReading(DWORD code) {
  FailWithSystemError(HDF_E_READ, "cannot read the file", code);
}

// path in UTF-16; a path that is not UTF-8 fails to open.
std::wstring WidePath(const char* path) {
  std::optional<std::wstring> wide = tablora::winsys::Utf16IfValid(path);
  if (!wide) FailOpening(ERROR_NO_UNICODE_TRANSLATION);
  return std::move(*wide);
}

// Opening a folder as a file is refused as access denied; a folder is told
// apart afterwards, so that opening needs no FILE_FLAG_BACKUP_SEMANTICS
// (which, with the backup privilege held, would pass over the file's
// permissions).
[[noreturn]] void FailOpening(const std::wstring& path, DWORD code, bool regularOnly) {
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (regularOnly) throw Failure(HDF_E_NOT_REGULAR, kNotRegularText);
      throw Failure(HDF_E_OPEN, kIsAFolderText);
    }
  }
  FailOpening(code);
}

// ReadFile; a pipe whose writer has gone is at its end.
ReadSome ReadsOf(HANDLE file) {
  return [file](std::uint8_t* into, std::size_t room) -> std::size_t {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(room, std::size_t{1} << 30));
    DWORD got = 0;
    if (ReadFile(file, into, wanted, &got, nullptr)) return got;
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    FailReading(code);
  };
}

}  // namespace

FileImage ReadFileImage(const char* path, bool regularOnly) {
  const std::wstring widePath = WidePath(path);
  const HANDLE opened = CreateFileW(widePath.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) FailOpening(widePath, GetLastError(), regularOnly);
  const tablora::winsys::Handle file(opened);
  const DWORD type = GetFileType(file.Get());
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) FailReading(GetLastError());
  if (regularOnly && type != FILE_TYPE_DISK) throw Failure(HDF_E_NOT_REGULAR, kNotRegularText);
  if (type != FILE_TYPE_DISK)
    return ReadStream(ReadsOf(file.Get()));  // pipes and character devices
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) FailReading(GetLastError());
  FileImage image = ReadKnownSize(static_cast<std::uint64_t>(size.QuadPart), ReadsOf(file.Get()));
  // Where Windows tells no identity (some redirections under Wine), the
  // file has none. A volume without a serial number gives 0, which is kept:
  // the identity then needs the file's bytes to tell it apart.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.Get(), &info)) {
    image.identified = true;
    image.id = {info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }
  return image;
}

}  // namespace hdflib
