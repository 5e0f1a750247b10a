// Finding the target of a save on Windows (target_path_windows.h).
#include "target_path_windows.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace tablora {

std::wstring DosDeviceOf(const std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && (path[end - 1] == L' ' || path[end - 1] == L':')) --end;
  std::size_t start = end;
  while (start > 0 && !IsSeparator(path[start - 1]) && path[start - 1] != L':') --start;
  std::wstring base = path.substr(start, std::min(path.find(L'.', start), end) - start);
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(towupper(c));
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices)
    if (base == device) return base;
  if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
      base[3] >= L'1' && base[3] <= L'9')
    return base;
  return {};
}

std::optional<Handle> OpenDevice(FileOps& ops, const std::wstring& path) {
  // A file on a disk by a device's name ("nul.csv", which newer Windows
  // takes for a file) is looked at first, never opened for writing before
  // the save's checks. A pipe is not: looking would take a connection.
  if (!winsys::NamesPipe(path)) {
    const HANDLE looked =
        ops.Create(path.c_str(), FILE_READ_ATTRIBUTES,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
    if (looked != INVALID_HANDLE_VALUE && ops.Type(Owned(ops, looked).Get()) == FILE_TYPE_DISK)
      return std::nullopt;
  }
  const HANDLE file =
      ops.Create(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) {
    // Newer Windows no longer takes "nul.csv" and the like for devices: such
    // a name is then a new file like any other.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && !winsys::InDeviceNamespace(path))
      return std::nullopt;
    FailLast();
  }
  Handle device = Owned(ops, file);
  if (ops.Type(file) == FILE_TYPE_DISK) return std::nullopt;
  return device;
}

TargetInfo FindTarget(FileOps& ops, const std::wstring& wide) {
  TargetInfo target{FullPath(ops, wide), std::nullopt};
  // A name that ends with a separator names a folder.
  const bool folderName = IsSeparator(target.path.back());
  const HANDLE file = ops.Create(target.path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND || folderName) Fail(error);
    return target;
  }
  const Handle looked = Owned(ops, file);
  target.existing = InformationOrFail(ops, file);
  if (target.existing->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Fail(ERROR_ACCESS_DENIED);
  target.path = FinalPath(ops, file);
  return target;
}

Handle HoldFolder(FileOps& ops, TargetInfo& target, std::wstring& name) {
  std::size_t nameStart = target.path.size();
  while (nameStart > 0 && !IsSeparator(target.path[nameStart - 1])) --nameStart;
  name = target.path.substr(nameStart);
  const std::wstring folder = target.path.substr(0, nameStart);
  const HANDLE file =
      ops.Create(folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) FailLast();
  Handle held = Owned(ops, file);
  std::wstring path = FinalPath(ops, file);
  if (!IsSeparator(path.back())) path.push_back(L'\\');
  target.path = path + name;
  return held;
}

}  // namespace tablora
