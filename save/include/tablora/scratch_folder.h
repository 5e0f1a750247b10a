// A folder of scratch files for a library that writes files by name, made
// for one save and removed with all it holds.
#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "tablora/save_file.h"

namespace tablora {

// A scratch folder that cannot be made or used. The text names the folder
// it is made in and the reason, for example
// Cannot use the scratch folder "/nonexistent": Path not found
class EScratchFolderError : public EStandaloneError {
 public:
  EScratchFolderError(const std::string& folder, std::error_code code);
  // With a reason of its own, where the code's text does not say it.
  EScratchFolderError(const std::string& folder, std::error_code code, const std::string& reason);
  const std::string& Folder() const noexcept { return folder_; }

 private:
  std::string folder_;
};

// A new folder that only this process's user may enter, in the temporary
// folder: on POSIX systems $TMPDIR when it is an absolute name, else /tmp,
// made as mkdtemp makes one (mode 0700); on Windows the folder that
// GetTempPath names (%TMP%, %TEMP%, ...), with the default security of a
// new folder there. It is removed with every file in it when this goes out
// of scope and, on POSIX systems, by every signal that ends the program
// while it exists; on Windows it goes however the program ends, with a
// handle that deletes it when closed. Raises EScratchFolderError.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  // The folder's name for opening files in it (UTF-8): on Linux by the
  // descriptor this holds (/proc/self/fd/N), so that no rename along its
  // path can lead elsewhere.
  const std::string& Path() const;
  // The folder it was made in, as messages name it.
  const std::string& Parent() const;

  // A new empty file named after `name`, for a library to write by name;
  // its name. On POSIX systems it is in the folder. On Windows it lies
  // beside the folder, held open with a handle that deletes it when closed
  // (whoever opens it must share it for deletion), so that the folder
  // holds nothing that could keep it when the program is ended.
  std::string NewFile(const std::string& name);

  // Raises the error code as the scratch folder's.
  [[noreturn]] void Fail(std::error_code code) const;
  [[noreturn]] void Fail(std::error_code code, const std::string& reason) const;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace tablora
