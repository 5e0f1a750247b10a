// The scratch folder on Windows: made in the temporary folder with a random
// name and the default security of a new folder there, and held with a
// handle that deletes it when closed, so that it goes however the program
// ends: libxlsxwriter's scratch files in it are deleted as they are closed,
// and NewFile()'s files lie beside it, each held with a handle of its own
// that deletes it, so that the folder is empty whenever nothing writes in
// it. (A folder is deleted only when it is empty as its handle closes.)
#include <string>
#include <vector>

#include "handles_windows.h"
#include "private_file_windows.h"
#include "save_system.h"
#include "tablora/scratch_folder.h"
#include "tablora/winsys.h"

namespace tablora {
struct ScratchFolder::Held {
  std::string parent;
  std::wstring parentPath;
  std::wstring path;  // empty until it is made
  winsys::UniqueHandle<> folder;
  std::string utf8Path;
  std::vector<ScratchFile> files;

  ~Held() {
    files.clear();  // each deleted as its handle closes
    folder.Discard();
    if (!path.empty()) RemoveDirectoryW(path.c_str());  // where the handle did not do it
  }
};

ScratchFolder::ScratchFolder() : held_(std::make_unique<Held>()) {
  Held& held = *held_;
  const std::optional<std::wstring> temporary = TemporaryFolder(SystemFileOps());
  if (!temporary) {
    held.parent = "%TEMP%";
    Fail(LastError());
  }
  const std::wstring& parent = *temporary;
  held.parent = winsys::Utf8(parent);
  held.parentPath = parent;
  for (int attempt = 0;; ++attempt) {
    std::wstring path = parent + L"\\" + winsys::Utf16(TemporaryNameFor("tablora").substr(1));
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      held.path = std::move(path);
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS || attempt + 1 == kTemporaryNameAttempts)
      Fail(SystemError(static_cast<int>(error)));
  }
  held.utf8Path = winsys::Utf8(held.path);
  held.folder = winsys::UniqueHandle<>(CreateFileW(
      held.path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!held.folder) Fail(LastError());
}

ScratchFolder::~ScratchFolder() = default;

const std::string& ScratchFolder::Path() const { return held_->utf8Path; }
const std::string& ScratchFolder::Parent() const { return held_->parent; }

std::string ScratchFolder::NewFile(const std::string& name) {
  try {
    held_->files.emplace_back(SystemFileOps(), held_->parentPath, "." + name);
  } catch (const EInOutError& error) {
    Fail(error.Code());
  }
  return held_->files.back().Name();
}

}  // namespace tablora
