// The files that a save writes before anything is put in place, on
// Windows: the temporary file beside the target, open for this process
// alone and marked for deletion until it is renamed over the target.
#pragma once

#include <string>
#include <string_view>

#include "handles_windows.h"

namespace tablora {

// The temporary file that becomes the target: a hidden-style name beside it
// (".out.csv.a8Zk3q"), open for this process alone (share mode
// FILE_SHARE_DELETE only) and marked for deletion until it is renamed over
// the target: if the program ends before the rename, however it ends,
// Windows removes the file with its last handle. Just before the rename
// the mark is taken off, and the rename is made through the same handle,
// so that no other file can take its place in between.
class TemporaryFile {
 public:
  TemporaryFile(FileOps& ops, const std::wstring& target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  HANDLE Get() const { return handle_.Get(); }

  // Puts the file in the target's place: name in the open folder, which
  // the rename goes by and not by a path that could lead elsewhere by now.
  void RenameTo(HANDLE folder, const std::wstring& name);

 private:
  void Remove();

  FileOps& ops_;
  Handle handle_;
  std::wstring name_;
  bool committed_ = false;
};

}  // namespace tablora
