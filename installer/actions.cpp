// The custom actions that tablora-VERSION-win64.msi runs (its WiX source
// packaging/windows/tablora.wxs.in sequences them):
//
//   TabloraCheckInstallDir  immediate, before anything is written: refuses
//                           a folder that Tablora may not be installed
//                           into (install_folder.h), and another folder
//                           than its own for a version installed already,
//                           with a message, so that the install ends with
//                           1603 and changes nothing
//   TabloraTakeDefaults     deferred, as the system: makes Tablora.hdf and
//                           Tablora.idd the defaults of .hdf and .idd
//                           where a type has none
//   TabloraLeaveDefaults    deferred, on uninstall: takes back a default
//                           that is still Tablora's, and the type's key
//                           when nothing else is left in it; another
//                           program's default stays
//   TabloraFinishAfterRestart
//                           immediate, after an uninstall: the package's
//                           files that are still there (a program that
//                           ran, where Windows Installer did not see it)
//                           are deleted when Windows restarts, with their
//                           folders when then empty, and the uninstall
//                           ends with 3010 (a restart needed), never with
//                           0 while a file of Tablora's is left
//
// TabloraTakeDefaults and TabloraLeaveDefaults are each the other's
// rollback.
// (windows.h first, which the installer's headers need.)
#include <tablora/winsys.h>

#include <msi.h>
#include <msiquery.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "install_folder.h"

namespace {

// The file types and their ProgIDs, as the package's registry table writes
// them.
constexpr const wchar_t* kFileTypes[][2] = {{L".hdf", L"Tablora.hdf"}, {L".idd", L"Tablora.idd"}};
constexpr wchar_t kClasses[] = L"Software\\Classes\\";

// A text from one of Windows Installer's calls that fill a buffer and tell
// the size they need (ERROR_MORE_DATA): get(buffer, &size); "" when it
// fails.
template <typename Get>
std::wstring MsiText(Get get) {
  wchar_t none[1] = L"";
  DWORD size = 0;
  if (get(none, &size) != ERROR_MORE_DATA) return L"";
  std::wstring value(size + 1, L'\0');
  size = static_cast<DWORD>(value.size());
  if (get(value.data(), &size) != ERROR_SUCCESS) return L"";
  value.resize(size);
  return value;
}

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  return MsiText(
      [&](wchar_t* buffer, DWORD* size) { return MsiGetPropertyW(install, name, buffer, size); });
}

std::wstring RecordString(MSIHANDLE record, unsigned field) {
  return MsiText([&](wchar_t* buffer, DWORD* size) {
    return MsiRecordGetStringW(record, field, buffer, size);
  });
}

// The folder that directory (a key of the Directory table) resolves to,
// with its final separator.
std::wstring TargetPath(MSIHANDLE install, const std::wstring& directory) {
  std::wstring value = MsiText([&](wchar_t* buffer, DWORD* size) {
    return MsiGetTargetPathW(install, directory.c_str(), buffer, size);
  });
  if (!value.empty() && value.back() != L'\\') value.push_back(L'\\');
  return value;
}

// Whether a and b name the same folder, with or without a final separator.
bool SameFolder(std::wstring a, std::wstring b) {
  while (a.size() > 3 && a.back() == L'\\') a.pop_back();
  while (b.size() > 3 && b.back() == L'\\') b.pop_back();
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Shows text as an error (in the log of a silent install), taken as it is:
// a folder's name may hold what Windows Installer would format.
void ReportError(MSIHANDLE install, const std::wstring& text) {
  const MSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, text.c_str());
  MsiProcessMessage(
      install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
  MsiCloseHandle(record);
}

// The default value of key, "" when it has none (or it is no text).
std::wstring DefaultValue(HKEY key) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return L"";
  }
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &size) != ERROR_SUCCESS) {
    return L"";
  }
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

// Deletes HKLM\path when it holds no value and no key.
void DeleteIfEmpty(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  DWORD keys = 0;
  DWORD values = 0;
  const bool empty =
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
      keys == 0 && values == 0;
  RegCloseKey(key);
  if (empty) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
}

// The full paths of the package's files, and of their folders, deepest
// first.
void PackageFiles(MSIHANDLE install, std::vector<std::wstring>& files,
                  std::vector<std::wstring>& folders) {
  const MSIHANDLE database = MsiGetActiveDatabase(install);
  MSIHANDLE view = 0;
  if (MsiDatabaseOpenViewW(database,
                           L"SELECT `File`.`FileName`, `Component`.`Directory_` FROM `File`, "
                           L"`Component` WHERE `File`.`Component_` = `Component`.`Component`",
                           &view) == ERROR_SUCCESS &&
      MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    MSIHANDLE record = 0;
    while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      std::wstring name = RecordString(record, 1);
      // (A name may be given as "SHORT|long".)
      if (const std::size_t bar = name.find(L'|'); bar != std::wstring::npos) {
        name = name.substr(bar + 1);
      }
      const std::wstring folder = TargetPath(install, RecordString(record, 2));
      MsiCloseHandle(record);
      if (folder.empty()) continue;
      files.push_back(folder + name);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
      }
    }
    MsiViewClose(view);
  }
  if (view != 0) MsiCloseHandle(view);
  MsiCloseHandle(database);
  std::sort(folders.begin(), folders.end(),
            [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
}

void NotifyAssociations() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall TabloraCheckInstallDir(MSIHANDLE install) {
  try {
    // The folder as given on the command line (Windows Installer makes a
    // full path of it before this runs), and as it is to be used.
    // This very version, installed already, stays in its folder.
    const std::wstring previous = Property(install, L"TABLORAPREVIOUSDIR");
    const bool installed = !Property(install, L"Installed").empty();
    for (const std::wstring& folder :
         {Property(install, L"TABLORAGIVENDIR"), Property(install, L"INSTALLDIR")}) {
      if (folder.empty()) continue;
      if (installed && !previous.empty() && !SameFolder(folder, previous)) {
        ReportError(install, L"Tablora cannot be installed in \"" + folder +
                                 L"\": this version is installed in \"" + previous +
                                 L"\" already; uninstall it first to install it elsewhere.");
        return ERROR_INSTALL_FAILURE;
      }
      if (const auto refusal = tablora::installer::InstallFolderRefusal(folder, previous)) {
        ReportError(install,
                    L"Tablora cannot be installed in \"" + folder + L"\": " + *refusal + L".");
        return ERROR_INSTALL_FAILURE;
      }
    }
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    ReportError(install, L"Tablora's install folder cannot be checked: out of memory.");
    return ERROR_INSTALL_FAILURE;
  }
}

extern "C" __declspec(dllexport) UINT __stdcall TabloraTakeDefaults(MSIHANDLE install) {
  for (const auto& [type, progId] : kFileTypes) {
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kClasses) + type).c_str(), 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
      if (DefaultValue(key).empty()) {
        status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId),
                                static_cast<DWORD>((wcslen(progId) + 1) * sizeof(wchar_t)));
      }
      RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
      ReportError(install, std::wstring(L"The default program of ") + type +
                               L" files cannot be set: " +
                               tablora::winsys::Utf16(tablora::winsys::ErrorText(status)) + L".");
      return ERROR_INSTALL_FAILURE;
    }
  }
  NotifyAssociations();
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall TabloraLeaveDefaults(MSIHANDLE) {
  // Failures are left as they are: an uninstall goes on without them.
  for (const auto& [type, progId] : kFileTypes) {
    const std::wstring path = std::wstring(kClasses) + type;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
      continue;
    }
    if (CompareStringOrdinal(DefaultValue(key).c_str(), -1, progId, -1, TRUE) == CSTR_EQUAL) {
      RegDeleteValueW(key, nullptr);
    }
    RegCloseKey(key);
    DeleteIfEmpty(path + L"\\OpenWithProgids");
    DeleteIfEmpty(path);
  }
  NotifyAssociations();
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall TabloraFinishAfterRestart(MSIHANDLE install) {
  try {
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
    PackageFiles(install, files, folders);
    bool left = false;
    for (const std::wstring& file : files) {
      if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      left = true;
      if (!MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        ReportError(install,
                    L"\"" + file + L"\" cannot be deleted, now or when Windows restarts: " +
                        tablora::winsys::Utf16(tablora::winsys::ErrorText(GetLastError())) +
                        L". Delete it by hand.");
      }
    }
    if (!left) return ERROR_SUCCESS;
    // A folder that then holds files of the user's stays.
    for (const std::wstring& folder : folders) {
      if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      }
    }
    MsiSetMode(install, MSIRUNMODE_REBOOTATEND, TRUE);
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_SUCCESS;
  }
}
