// Paths of any length from Windows' calls that fill a buffer.
#include <winternl.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "tablora/winsys.h"

namespace tablora::winsys {
namespace {

using QueryObjectCall = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);

constexpr NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);

// The file's name as the object manager gives it (NtQueryObject), asked
// with a buffer that grows to fit; nothing when that fails.
std::optional<std::wstring> ObjectName(HANDLE file) {
  static const auto queryObject = NtdllCall<QueryObjectCall>("NtQueryObject");
  static const auto statusToError = NtdllCall<StatusToErrorCall>("RtlNtStatusToDosError");
  if (!queryObject || !statusToError) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return std::nullopt;
  }
  // Aligned for the UNICODE_STRING at its start.
  std::vector<ULONGLONG> buffer(1024);
  for (;;) {
    const ULONG size = static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG));
    ULONG needed = 0;
    const NTSTATUS status = queryObject(file, ObjectNameInformation, buffer.data(), size, &needed);
    if (status >= 0) {
      const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
      if (info->Name.Buffer == nullptr) return std::wstring();
      return std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
    }
    const bool tooSmall =
        status == kBufferOverflow || status == kInfoLengthMismatch || status == kBufferTooSmall;
    // A name has at most 32767 characters: a buffer of 128 KiB holds it.
    if (!tooSmall || size >= (ULONG{1} << 17)) {
      SetLastError(statusToError(status));
      return std::nullopt;
    }
    buffer.resize(std::max<std::size_t>(buffer.size() * 2,
                                        (needed + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG)));
  }
}

}  // namespace

std::optional<std::wstring> ModuleFileName(HMODULE module) {
  return GrownPath(
      [module](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
}

std::optional<std::wstring> TempPath() {
  return GrownPath([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
}

namespace {
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
}  // namespace

bool InDeviceNamespace(const std::wstring& path) {
  return path.size() > 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'.' &&
         IsSeparator(path[3]);
}

bool NamesPipe(const std::wstring& path) {
  if (path.size() < 9 || !IsSeparator(path[0]) || !IsSeparator(path[1]) ||
      (path[2] != L'.' && path[2] != L'?') || !IsSeparator(path[3]) || !IsSeparator(path[8]))
    return false;
  std::wstring first = path.substr(4, 4);
  for (wchar_t& c : first) c = static_cast<wchar_t>(std::towupper(c));
  return first == L"PIPE";
}

bool NamesDeviceOrPipeInNamespace(const std::wstring& path) {
  if (!InDeviceNamespace(path)) return false;
  return std::find_if(path.begin() + 4, path.end(), IsSeparator) == path.end() || NamesPipe(path);
}

std::optional<std::wstring> FinalPathName(HANDLE file, DWORD flags) {
  std::optional<std::wstring> path = GrownPath([file, flags](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(file, buffer, size, flags);
  });
  if (path || GetLastError() != ERROR_MORE_DATA || flags != FILE_NAME_NORMALIZED) return path;
  // Windows asks for a larger buffer when the path does not fit. Wine 8
  // instead fails with ERROR_MORE_DATA, whatever the caller's buffer, once
  // the path passes about 260 characters: it reads the file's name from
  // NtQueryObject into a buffer of its own of that size. Wine names a file
  // there by its drive, "\??\C:\...", and gives that name back as
  // "\\?\C:\...": so does this, with a buffer that fits. Any other name
  // keeps the error.
  const DWORD error = GetLastError();
  std::optional<std::wstring> name = ObjectName(file);
  if (!name || !name->starts_with(L"\\??\\")) {
    SetLastError(error);
    return std::nullopt;
  }
  (*name)[1] = L'\\';
  return name;
}

}  // namespace tablora::winsys
