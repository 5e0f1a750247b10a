// Who may open a saved file on POSIX systems (access_posix.h).
#include "access_posix.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "descriptors_posix.h"

namespace tablora {
namespace {

// The access ACL's extended attribute, removed to leave a file its
// permission bits alone.
constexpr char kAccessAcl[] = "system.posix_acl_access";

// The ACL that libacl read, as acl: nothing where it is no more than the
// file's permission bits, or where the file system keeps no ACL.
Acl Extended(acl_t acl) {
  if (acl == nullptr) {
    if (errno == ENOTSUP) return nullptr;
    Fail(errno);
  }
  Acl owned(acl, acl_free);
  const int extended = acl_equiv_mode(acl, nullptr);
  if (extended < 0) Fail(errno);
  return extended == 0 ? nullptr : owned;
}

// Calls visit(entry, permissions) for every entry of an ACL with the tag.
template <typename Visit>
void ForEachEntry(acl_t acl, acl_tag_t tag, const Visit& visit) {
  acl_entry_t entry = nullptr;
  for (int which = ACL_FIRST_ENTRY;; which = ACL_NEXT_ENTRY) {
    const int found = acl_get_entry(acl, which, &entry);
    if (found < 0) Fail(errno);
    if (found == 0) return;
    acl_tag_t entryTag = ACL_UNDEFINED_TAG;
    acl_permset_t permissions = nullptr;
    if (acl_get_tag_type(entry, &entryTag) != 0 || acl_get_permset(entry, &permissions) != 0)
      Fail(errno);
    if (entryTag == tag) visit(entry, permissions);
  }
}

// The read, write and execute bits that an entry's permissions allow.
constexpr struct {
  acl_perm_t permission;
  mode_t bit;
} kPermissionBits[] = {{ACL_READ, 04}, {ACL_WRITE, 02}, {ACL_EXECUTE, 01}};

mode_t Bits(acl_permset_t permissions) {
  mode_t bits = 0;
  for (const auto& [permission, bit] : kPermissionBits) {
    const int allowed = acl_get_perm(permissions, permission);
    if (allowed < 0) Fail(errno);
    if (allowed == 1) bits |= bit;
  }
  return bits;
}

// The permissions of the owning group's entry of an ACL, where it has one.
std::optional<mode_t> GroupObjectPermissions(acl_t acl) {
  std::optional<mode_t> group;
  ForEachEntry(acl, ACL_GROUP_OBJ, [&](acl_entry_t, acl_permset_t permissions) {
    if (!group) group = Bits(permissions);
  });
  return group;
}

// Sets the permissions of every entry of an ACL with the tag, or, with
// limit, keeps of them only those among permissions.
void SetAclPermissions(acl_t acl, acl_tag_t tag, mode_t permissions, bool limit = false) {
  ForEachEntry(acl, tag, [&](acl_entry_t entry, acl_permset_t set) {
    const mode_t bits = permissions & (limit ? Bits(set) : 07);
    if (acl_clear_perms(set) != 0) Fail(errno);
    for (const auto& [permission, bit] : kPermissionBits)
      if ((bits & bit) != 0 && acl_add_perm(set, permission) != 0) Fail(errno);
    if (acl_set_permset(entry, set) != 0) Fail(errno);
  });
}

// The permission bits a new file gets: 0666 less the umask. The umask is
// read from /proc, since setting it to read it would change it for a moment
// for every thread of the program.
mode_t NewFileMode(FileOps& ops) {
  const int fd = ops.Openat(AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC, 0);
  if (fd >= 0) {
    Descriptor status(ops, fd);
    std::string text(4096, '\0');
    const ssize_t length = ReadAt(ops, fd, text.data(), text.size(), 0);
    if (length < 0) Fail(errno);
    text.resize(static_cast<std::size_t>(length));
    const std::size_t at = text.find("\nUmask:\t");
    if (at != std::string::npos)
      return 0666 & ~static_cast<mode_t>(std::strtoul(text.c_str() + at + 8, nullptr, 8));
  } else if (errno != ENOENT) {
    Fail(errno);
  }
  const mode_t mask = ops.Umask(022);
  ops.Umask(mask);
  return 0666 & ~mask;
}

// What this process may do with the file that path names in the folder
// folderFd, as the kernel says: read, write and execute permission bits.
mode_t SaverAccess(FileOps& ops, int folderFd, const char* path, int flags) {
  mode_t access = 0;
  for (const auto& [test, bit] : {std::pair{R_OK, 04}, std::pair{W_OK, 02}, std::pair{X_OK, 01}}) {
    if (ops.Faccessat(folderFd, path, test, AT_EACCESS | flags) == 0)
      access |= bit;
    else if (errno != EACCES && errno != EPERM && errno != EROFS)
      Fail(errno);
  }
  return access;
}

// libattr's check: the extended attributes of the "user." namespace, and
// none of the others, which are the system's (ACLs, capabilities, security
// labels).
int IsUserAttribute(const char* name, error_context*) {
  return std::string_view(name).starts_with("user.") ? 1 : 0;
}

// What libattr reports while it copies: the number of its first error, but
// for an attribute that went meanwhile (ENODATA).
struct CopyErrors {
  static void Report(error_context* context, const char*, ...) {
    const int number = errno;
    auto* errors = reinterpret_cast<CopyErrors*>(context);
    errors->reported = true;
    if (number != ENODATA && errors->number == 0) errors->number = number;
  }
  error_context context{&Report, nullptr, nullptr};  // first: Report finds the rest by it
  bool reported = false;
  int number = 0;
};

// Whether the file at path has an extended attribute of the "user."
// namespace.
bool HasUserAttributes(FileOps& ops, const std::string& path) {
  for (;;) {
    const ssize_t size = ops.Listxattr(path.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return false;
      Fail(errno);
    }
    if (size == 0) return false;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t length = ops.Listxattr(path.c_str(), names.data(), names.size());
    if (length < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (length < 0) Fail(errno);
    names.resize(static_cast<std::size_t>(length));
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
      if (IsUserAttribute(names.c_str() + at, nullptr) != 0) return true;
    return false;
  }
}

// Copies to fd the user extended attributes of the file at path (under
// /proc). Only a file that has some is opened again, for reading alone, to
// copy them from; a saver that may not read it may not read them either,
// and the save fails rather than lose them.
void CopyUserAttributes(FileOps& ops, int fd, const std::string& path) {
  if (!HasUserAttributes(ops, path)) return;
  const int from =
      ops.Openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (from < 0) Fail(errno);
  Descriptor source(ops, from);
  CopyErrors errors;
  if (ops.AttrCopyFd(path.c_str(), from, ProcPath(fd).c_str(), fd, IsUserAttribute,
                     &errors.context) != 0) {
    if (errors.number != 0) Fail(errors.number);
    if (!errors.reported) Fail(errno);
  }
  source.Close();
}

}  // namespace

void RemoveAccessAcl(FileOps& ops, int fd) {
  if (ops.Fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) Fail(errno);
}

void SetMode(FileOps& ops, int fd, mode_t mode) {
  if (ops.Fchmod(fd, mode) != 0) Fail(errno);
}

void TakeOverAccess(FileOps& ops, int fd, int replaced, int folderFd, const std::string& name) {
  const struct stat info = StatOrFail(ops, replaced);
  struct stat own = StatOrFail(ops, fd);
  if (own.st_uid != info.st_uid || own.st_gid != info.st_gid) {
    GiveOwner(ops, fd, info.st_uid, info.st_gid);
    own = StatOrFail(ops, fd);
  }
  // The replaced file by its name under /proc, the very file held: its ACL
  // read through that name, its user attributes from it opened again.
  const std::string path = ProcPath(replaced);
  const acl_t read = ops.AclGetFile(path.c_str(), ACL_TYPE_ACCESS);
  const bool known = read != nullptr || errno != ENOENT;  // else no /proc
  const Acl acl = known ? Extended(read) : nullptr;
  mode_t mode = info.st_mode & 0777;
  if (own.st_uid != info.st_uid) {
    const mode_t saver = known ? SaverAccess(ops, AT_FDCWD, path.c_str(), 0)
                               : SaverAccess(ops, folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW);
    mode = (mode & ~S_IRWXU) | saver << 6;
    if (acl) SetAclPermissions(acl.get(), ACL_USER_OBJ, saver);
  }
  if (own.st_gid != info.st_gid) {
    // The old group's members are others now: they get no more than the
    // old group had (its entry within the mask, with an ACL), and nothing
    // where that cannot be known.
    const mode_t group = (mode >> 3) & 07;
    const mode_t oldGroup = !known ? 0
                            : acl  ? group & GroupObjectPermissions(acl.get()).value_or(0)
                                   : group;
    mode &= ~S_IRWXG & ~(S_IRWXO & ~oldGroup);
    if (acl) {
      SetAclPermissions(acl.get(), ACL_GROUP_OBJ, 0);
      SetAclPermissions(acl.get(), ACL_OTHER, oldGroup, true);
    }
  }
  if (!known) mode &= ~S_IRWXG;  // a mask, maybe: nothing for the group
  SetMode(ops, fd, mode);
  if (acl && ops.AclSetFd(fd, acl.get()) != 0) {
    if (errno != ENOTSUP && errno != EPERM && errno != EINVAL) Fail(errno);
    SetMode(ops, fd, (mode & ~S_IRWXG) | GroupObjectPermissions(acl.get()).value_or(0) << 3);
  }
  if (known) CopyUserAttributes(ops, fd, path);
}

MadeAccess AccessOf(FileOps& ops, int fd) {
  return {StatOrFail(ops, fd).st_mode & 0777, Extended(ops.AclGetFd(fd))};
}

void TakeOverNewAccess(FileOps& ops, int fd, int folderFd, const std::optional<MadeAccess>& made) {
  std::optional<MadeAccess> given;
  const int probe = ops.Openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (probe >= 0) {
    Descriptor probed(ops, probe);
    given = AccessOf(ops, probe);
    probed.Close();
  } else if (!NoUnnamedFiles(errno)) {
    Fail(errno);
  } else if (made) {
    given = made;
  } else {
    SetMode(ops, fd, NewFileMode(ops));
    return;
  }
  SetMode(ops, fd, given->mode);
  if (given->acl && ops.AclSetFd(fd, given->acl.get()) != 0) Fail(errno);
}

}  // namespace tablora
