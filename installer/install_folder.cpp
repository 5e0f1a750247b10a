#include "install_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <tablora/winsys.h>

#include <cwchar>
#include <vector>

namespace tablora::installer {
namespace {

using winsys::UniqueHandle;

// What lets whoever holds it change a folder or what it holds: make files
// and folders in it, remove or rename what it holds or the folder itself,
// change its access or its owner.
constexpr DWORD kChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                                WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                                MAXIMUM_ALLOWED;
// What a drive's root grants over the folders it holds (making folders in
// it is no threat to one that exists).
constexpr DWORD kRootRights =
    FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | MAXIMUM_ALLOWED;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring WithoutFinalSeparator(std::wstring path) {
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring WindowsWords(DWORD code) { return winsys::Utf16(winsys::ErrorText(code)); }

// The folder's drive ("C:\") and names below it.
struct FolderNames {
  std::wstring root;
  std::vector<std::wstring> names;
};

// Why folder is no full path below a drive's root, in the names Windows
// keeps as given; fills names when it is one.
std::optional<std::wstring> ShapeRefusal(const std::wstring& folder, FolderNames& names) {
  static constexpr wchar_t kNotFull[] =
      L"it is not a full path on a drive, such as C:\\Tools\\Tablora (without quotes)";
  if (folder.empty()) return L"no folder is given";
  const bool drive =
      folder.size() >= 3 &&
      ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z')) &&
      folder[1] == L':' && folder[2] == L'\\';
  if (!drive) return kNotFull;
  for (const wchar_t c : folder.substr(2)) {
    if (c < 32 || std::wcschr(L"\"<>|?*/:", c) != nullptr) {
      return L"its name holds " + Quoted(std::wstring(1, c)) +
             L", which a folder's name may not hold";
    }
  }
  names.root = folder.substr(0, 3);
  names.names.clear();
  const std::wstring rest = folder.substr(3);
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos) end = rest.size();
    std::wstring name = rest.substr(start, end - start);
    // One separator may end the path, as Windows Installer writes folders.
    if (name.empty()) return kNotFull;
    if (name == L"." || name == L"..") return L"its path holds " + Quoted(name);
    if (name.back() == L'.' || name.back() == L' ') {
      return L"the name " + Quoted(name) + L" ends in a dot or a blank, which Windows drops";
    }
    names.names.push_back(std::move(name));
    start = end + 1;
  }
  if (names.names.empty()) {
    return L"it is a drive's root folder, which holds others' files too: choose a folder in it";
  }
  return std::nullopt;
}

// The accounts trusted with Tablora's folder: the system, the
// administrators, Windows' installer service, whoever makes a file (for
// the rights given to a file's creator), and the account that installs
// when it is an administrator's.
class TrustedAccounts {
 public:
  TrustedAccounts() {
    for (const WELL_KNOWN_SID_TYPE type :
         {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerSid}) {
      std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
      DWORD size = static_cast<DWORD>(sid.size());
      if (CreateWellKnownSid(type, nullptr, sid.data(), &size)) sids_.push_back(sid);
    }
    PSID installer = nullptr;
    if (ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                               &installer)) {
      Add(installer);
      LocalFree(installer);
    }
    BOOL administrator = FALSE;
    if (sids_.size() > 1 && CheckTokenMembership(nullptr, sids_[1].data(), &administrator) &&
        administrator) {
      HANDLE token = nullptr;
      if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) ||
          OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        UniqueHandle held(token);
        std::vector<BYTE> user(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()),
                                &size)) {
          Add(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
        }
      }
    }
  }

  bool Trusts(PSID sid) const {
    for (const std::vector<BYTE>& trusted : sids_) {
      if (EqualSid(sid, const_cast<BYTE*>(trusted.data()))) return true;
    }
    return false;
  }

 private:
  void Add(PSID sid) {
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    sids_.emplace_back(bytes, bytes + GetLengthSid(sid));
  }

  std::vector<std::vector<BYTE>> sids_;
};

// What accounts that are not trusted may do to a folder, by its security
// descriptor: to the folder itself, and to what is made in it (by the
// entries that it passes on). An owner that is not trusted may do all.
struct Grants {
  DWORD direct = 0;
  DWORD inherited = 0;
};

std::optional<Grants> GrantsOf(const std::wstring& path, const TrustedAccounts& trusted,
                               DWORD& error) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return std::nullopt;
  Grants grants;
  if (owner == nullptr || !trusted.Trusts(owner) || dacl == nullptr) {
    // (No access list at all lets everyone do everything.)
    grants.direct = grants.inherited = GENERIC_ALL;
  } else {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* entry = nullptr;
      if (!GetAce(dacl, i, &entry)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(entry);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      if (trusted.Trusts(&allowed->SidStart)) continue;
      if ((header->AceFlags & INHERIT_ONLY_ACE) == 0) grants.direct |= allowed->Mask;
      if ((header->AceFlags & (CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE)) != 0) {
        grants.inherited |= allowed->Mask;
      }
    }
  }
  LocalFree(descriptor);
  return grants;
}

// Why what folder holds, at any depth, must not be written over: a link
// to another place, or a file that has other names (whose content another
// program's name shares).
std::optional<std::wstring> LinkRefusal(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
    return Quoted(folder) + L" cannot be read: " + WindowsWords(error);
  }
  std::optional<std::wstring> refusal;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      refusal =
          L"it holds a link to another place (a junction or a symbolic link): " + Quoted(path);
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      refusal = LinkRefusal(path);
    } else {
      UniqueHandle file(CreateFileW(
          path.c_str(), FILE_READ_ATTRIBUTES,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      BY_HANDLE_FILE_INFORMATION information;
      if (!file || !GetFileInformationByHandle(file.Get(), &information)) {
        refusal = Quoted(path) + L" cannot be read: " + WindowsWords(GetLastError());
      } else if (information.nNumberOfLinks > 1) {
        refusal = L"its file " + Quoted(path) + L" has other names too (hard links)";
      }
    }
  } while (!refusal && FindNextFileW(search, &found));
  FindClose(search);
  return refusal;
}

bool IsEmptyFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool empty = true;
  do {
    const std::wstring name = found.cFileName;
    empty = name == L"." || name == L"..";
  } while (empty && FindNextFileW(search, &found));
  FindClose(search);
  return empty;
}

}  // namespace

std::optional<std::wstring> InstallFolderRefusal(const std::wstring& folder,
                                                 const std::wstring& previousFolder) {
  FolderNames names;
  if (std::optional<std::wstring> refusal = ShapeRefusal(folder, names)) return refusal;

  // The folders that exist, from the drive's root down: each as the disk
  // names it, and none a link.
  std::vector<std::wstring> existing{names.root};
  if (GetFileAttributesW(names.root.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return L"there is no drive " + names.root.substr(0, 2);
  }
  for (const std::wstring& name : names.names) {
    const std::wstring path = (existing.size() == 1 ? names.root : existing.back() + L"\\") + name;
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
      return Quoted(path) + L" cannot be read: " + WindowsWords(error);
    }
    FindClose(search);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return Quoted(path) + L" is a link to another place (a junction or a symbolic link)";
    }
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Quoted(path) + L" is a file, not a folder";
    }
    if (!SameName(found.cFileName, name)) {
      return L"the disk names " + Quoted(name) + L" " + Quoted(found.cFileName) +
             L": give the folder's full name";
    }
    existing.push_back(path);
  }

  // None of them may be changed by others: else someone could put a link
  // or a program of theirs where Tablora's files go, between this check
  // and the writing. The nearest existing folder passes on its rights to
  // the folders made in it.
  const TrustedAccounts trusted;
  for (std::size_t i = 0; i < existing.size(); ++i) {
    const bool nearest = i + 1 == existing.size();
    DWORD error = ERROR_SUCCESS;
    const std::optional<Grants> grants = GrantsOf(existing[i], trusted, error);
    if (!grants) {
      return L"the access to " + Quoted(existing[i]) + L" cannot be read: " + WindowsWords(error);
    }
    const DWORD direct = nearest || i > 0 ? kChangeRights : kRootRights;
    if ((grants->direct & direct) != 0 || (nearest && (grants->inherited & kChangeRights) != 0)) {
      return L"users other than administrators may change " + Quoted(existing[i]) +
             L" or what is made in it: choose a folder that only administrators may change, "
             L"such as one in Program Files";
    }
  }

  // An existing folder: an empty one, or the updated Tablora's.
  if (existing.size() == names.names.size() + 1) {
    const std::wstring& path = existing.back();
    const bool updated =
        !previousFolder.empty() && SameName(path, WithoutFinalSeparator(previousFolder));
    if (!updated && !IsEmptyFolder(path)) {
      return L"the folder holds other files, which Tablora could replace and its uninstall "
             L"remove: choose a new or empty folder";
    }
    if (std::optional<std::wstring> refusal = LinkRefusal(path)) return refusal;
  }
  return std::nullopt;
}

}  // namespace tablora::installer
