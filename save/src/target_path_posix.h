// Finding the target of a save on POSIX systems: its path walked one name
// at a time through descriptors, so that every symbolic link on it passes
// the test that the kernel's fs.protected_symlinks makes, extended to
// folders that their group may write to, whatever that setting is on this
// machine, and nothing can be swapped in between the test and the use. A
// name in the folder of this process's descriptors is that descriptor.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "descriptors_posix.h"

namespace tablora {

// The target of a save: an open descriptor to write through, or a name in a
// folder, which may exist or not.
struct TargetInfo {
  std::optional<int> descriptor;
  std::optional<Descriptor> folder;  // opened with O_PATH
  std::string name;
  bool exists = false;
  struct stat info {};             // of the existing file, which is no link
  std::optional<Descriptor> file;  // the existing file, opened with O_PATH
};

// Walks path one name at a time, from the working folder or the root,
// following symbolic links where the kernel's protection would. In a
// sticky folder that its group or everybody may write to, a link, a file
// or a FIFO that neither the saver nor the folder's owner owns is refused
// ("File access denied"), on the way and at the end (CheckNotPlanted), and
// a folder at the end too ("Is a directory"). A name in the folder of this
// process's descriptors, however the path got there (/dev/fd/./1,
// /proc/self/fd//1, /proc/PID/fd/1, a relative link), is that descriptor:
// it is written through, never replaced or followed to the file it is open
// on.
TargetInfo FindTarget(FileOps& ops, const std::string& path);

}  // namespace tablora
