/*
 * Opens the path for its attributes alone and identifies the file by volume serial number and file
 * index.
 */
#include "tablora/winsys.h"

#include "file_identity.h"

namespace tablora::test {

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  const std::optional<std::wstring> wide = winsys::Utf16IfValid(path);
  if (!wide) return std::nullopt;
  // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW would refuse to open a folder.
  const winsys::Handle file(CreateFileW(
      wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.IsOpen() || !GetFileInformationByHandle(file.Get(), &info)) return std::nullopt;
  // The index comes in two halves: high 1 and low 2 make 0x100000002.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace tablora::test
