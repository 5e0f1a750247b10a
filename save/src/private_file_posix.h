// The files that a save writes before anything is put in place, on POSIX
// systems: unnamed where the file system allows it, linked in under a
// hidden name, named from the start, or copied to a named file where an
// unnamed one cannot be linked.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "access_posix.h"
#include "descriptors_posix.h"
#include "interruption_posix.h"

namespace tablora {

// A file that a save writes before it is put in place: in the target's
// folder, the temporary file that becomes the target. Where the file
// system allows it, the file has no name while it is written (O_TMPFILE):
// nobody else can open it, and nothing is left if the program is killed.
// Elsewhere a hidden name is created at once, readable by its owner only,
// registered for removal by a signal, and removed when this goes out of
// scope unless Rename() put the file in the target's place.
class PrivateFile {
 public:
  // Whether the file starts unnamed: where the file system allows it, only
  // (in a folder whose names cannot be removed), or never.
  enum class Naming { kUnnamedFirst, kUnnamedOnly, kNamed };

  // The hidden name is made from base, the name of the file it stands for.
  // access is O_WRONLY or O_RDWR; a named file that is only read may be
  // O_RDONLY. A file that stands for a new file (forNewFile), where it is
  // named from the start, is made as any new file of its folder is, with
  // mode 0666 less the umask and the folder's default ACL, which Made()
  // tells, and made private before anything is written.
  PrivateFile(FileOps& ops, Descriptor folder, std::string base, int access,
              Naming naming = Naming::kUnnamedFirst, bool forNewFile = false);
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;
  ~PrivateFile() { Abandon(); }

  int Fd() const { return descriptor_.Get(); }
  int FolderFd() const { return folder_.Get(); }
  // The hidden name, empty while the file has none.
  const std::string& Name() const { return name_; }
  // What the file was given when it was made named for a new file.
  const std::optional<MadeAccess>& Made() const { return made_; }

  // Closes the file and removes its name, if it has one, ignoring failures.
  void Abandon();
  // Closes and removes the file, and says when its name cannot be removed.
  void Remove();

  // Puts the file in the place of target, in the same folder. A new target
  // gets its name at once, so that nothing is ever left under another name;
  // an existing one is replaced by a rename from a hidden name, which
  // SIGKILL alone can leave behind (a link cannot replace a file).
  void Rename(const std::string& target, bool replacing);

 private:
  void CreateNamed(int access, mode_t mode = 0600);
  // Gives the unnamed file the name `name`, through its descriptor or its
  // name under /proc, procPath. False, with errno, where it cannot.
  bool LinkAs(const std::string& name, const std::string& procPath);
  void LinkIn();
  void MoveToNamed();
  void Named(std::string name);

  FileOps& ops_;
  Descriptor folder_;
  const std::string base_;
  RegisteredRemoval removal_;
  const bool mayName_;  // whether a name can be removed again
  std::string name_;
  Descriptor descriptor_;
  std::optional<MadeAccess> made_;
};

}  // namespace tablora
