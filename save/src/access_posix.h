// Who may open a saved file on POSIX systems: the permission bits, the
// owner and group, the access ACL and the user extended attributes that a
// new file takes over from the file it replaces, or that a file new in its
// folder gets there.
#pragma once

#include <sys/acl.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "tablora/file_ops.h"

namespace tablora {

// Removes a file's access ACL, which an unnamed file takes from its
// folder's default ACL: its permission bits alone then say who may open it.
void RemoveAccessAcl(FileOps& ops, int fd);

// Sets the permission bits of the file open as fd.
void SetMode(FileOps& ops, int fd, mode_t mode);

// Gives the file open as fd the access of the replaced file, open as
// `replaced` (O_PATH) under the name `name` in the folder folderFd, as the
// file has it now, so that a change made to it during the save is kept:
// its owner and group where the process may set them, its permission bits
// less set-user-ID, set-group-ID and sticky, its access ACL and its user
// extended attributes. Nobody gets access that they did not have: where the
// owner is not kept, the saver owns the file and gets, as its owner, what
// it could do with the old file; where the group is not kept, the file's
// group gets nothing, and everybody else no more than the old group had
// (the old group's members are among them now). Where the ACL cannot be given, the group's bits are
// those of its owning group's entry, never the ACL's mask, which would
// widen access.
void TakeOverAccess(FileOps& ops, int fd, int replaced, int folderFd, const std::string& name);

// An ACL as libacl holds it, freed with its last copy.
using Acl = std::shared_ptr<std::remove_pointer_t<acl_t>>;

// What a file was given when it was made: its permission bits and its
// access ACL, if it has one beyond its permission bits (else null).
struct MadeAccess {
  mode_t mode = 0;
  Acl acl;
};

// The permission bits and access ACL of the file open as fd.
MadeAccess AccessOf(FileOps& ops, int fd);

// Gives the file open as fd what an unnamed file created with mode 0666 in
// the folder folderFd gets: the folder's default ACL where it has one, else
// the bits that the umask leaves. Where the folder's file system makes no
// unnamed file, made is what a named file made there with mode 0666 got
// (its default ACL included), where the caller knows it; else the bits
// that the umask leaves.
void TakeOverNewAccess(FileOps& ops, int fd, int folderFd, const std::optional<MadeAccess>& made);

}  // namespace tablora
