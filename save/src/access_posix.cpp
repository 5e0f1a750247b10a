// Who may open a saved file on POSIX systems (access_posix.h).
#include "access_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "descriptors_posix.h"

namespace tablora {
namespace {

// The access ACL's extended attribute, in the kernel's format: a 4-byte
// version, then entries of a 2-byte tag, 2-byte permissions and a 4-byte id.
constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr std::size_t kAclHeaderSize = 4;
constexpr std::size_t kAclEntrySize = 8;
constexpr std::uint16_t kAclUserObject = 0x01;
constexpr std::uint16_t kAclGroupObject = 0x04;
constexpr std::uint16_t kAclOther = 0x20;

// The value of an extended attribute as get(buffer, size) reads it, in the
// manner of getxattr; nothing where the file has none, or its file system
// keeps none.
template <typename Get>
std::optional<std::string> Attribute(const Get& get) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == EOPNOTSUPP) return std::nullopt;
      Fail(errno);
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t length = get(value.data(), value.size());
    if (length >= 0) {
      value.resize(static_cast<std::size_t>(length));
      return value;
    }
    if (errno != ERANGE) Fail(errno);  // ERANGE: it grew meanwhile
  }
}

// The permissions of the owning group's entry of an ACL, where it has one.
std::optional<mode_t> GroupObjectPermissions(const std::string& acl) {
  for (std::size_t at = kAclHeaderSize; at + kAclEntrySize <= acl.size(); at += kAclEntrySize) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(acl[at + i]); };
    if ((byte(0) | byte(1) << 8) == kAclGroupObject) return (byte(2) | byte(3) << 8) & 07;
  }
  return std::nullopt;
}

// Sets the permissions of every entry of an ACL with the tag, or, with
// limit, keeps of them only those among permissions.
void SetAclPermissions(std::string& acl, std::uint16_t tag, mode_t permissions,
                       bool limit = false) {
  for (std::size_t at = kAclHeaderSize; at + kAclEntrySize <= acl.size(); at += kAclEntrySize) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(acl[at + i]); };
    if ((byte(0) | byte(1) << 8) != tag) continue;
    acl[at + 2] = static_cast<char>(permissions & 07 & (limit ? byte(2) : 07));
    acl[at + 3] = 0;
  }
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

// Copies to fd the extended attributes of the "user." namespace of the file
// at path; the others are the system's (ACLs, capabilities, security
// labels).
void CopyUserAttributes(FileOps& ops, int fd, const std::string& path) {
  const std::optional<std::string> names = Attribute(
      [&](char* list, std::size_t size) { return ops.Listxattr(path.c_str(), list, size); });
  if (!names) return;
  for (std::size_t at = 0; at < names->size();) {
    const std::string name(names->c_str() + at);
    at += name.size() + 1;
    if (!name.starts_with("user.")) continue;
    const std::optional<std::string> value = Attribute([&](char* buffer, std::size_t size) {
      return ops.Getxattr(path.c_str(), name.c_str(), buffer, size);
    });
    if (value && ops.Fsetxattr(fd, name.c_str(), value->data(), value->size(), 0) != 0) Fail(errno);
  }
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
  // The replaced file by its name under /proc, which takes no open of
  // the file itself.
  const std::string path = ProcPath(replaced);
  std::optional<std::string> acl;
  bool known = true;
  try {
    acl = Attribute([&](char* value, std::size_t size) {
      return ops.Getxattr(path.c_str(), kAccessAcl, value, size);
    });
  } catch (const EInOutError& error) {
    if (error.Code() != SystemError(ENOENT)) throw;
    known = false;  // no /proc
  }
  mode_t mode = info.st_mode & 0777;
  if (own.st_uid != info.st_uid) {
    const mode_t saver = known ? SaverAccess(ops, AT_FDCWD, path.c_str(), 0)
                               : SaverAccess(ops, folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW);
    mode = (mode & ~S_IRWXU) | saver << 6;
    if (acl) SetAclPermissions(*acl, kAclUserObject, saver);
  }
  if (own.st_gid != info.st_gid) {
    // The old group's members are others now: they get no more than the
    // old group had (its entry within the mask, with an ACL), and nothing
    // where that cannot be known.
    const mode_t group = (mode >> 3) & 07;
    const mode_t oldGroup = !known ? 0
                            : acl  ? group & GroupObjectPermissions(*acl).value_or(0)
                                   : group;
    mode &= ~S_IRWXG & ~(S_IRWXO & ~oldGroup);
    if (acl) {
      SetAclPermissions(*acl, kAclGroupObject, 0);
      SetAclPermissions(*acl, kAclOther, oldGroup, true);
    }
  }
  if (!known) mode &= ~S_IRWXG;  // a mask, maybe: nothing for the group
  SetMode(ops, fd, mode);
  if (acl && ops.Fsetxattr(fd, kAccessAcl, acl->data(), acl->size(), 0) != 0) {
    if (errno != EOPNOTSUPP && errno != EPERM && errno != EINVAL) Fail(errno);
    SetMode(ops, fd, (mode & ~S_IRWXG) | GroupObjectPermissions(*acl).value_or(0) << 3);
  }
  if (known) CopyUserAttributes(ops, fd, path);
}

MadeAccess AccessOf(FileOps& ops, int fd) {
  return {StatOrFail(ops, fd).st_mode & 0777, Attribute([&](char* value, std::size_t size) {
            return ops.Fgetxattr(fd, kAccessAcl, value, size);
          })};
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
  if (given->acl && ops.Fsetxattr(fd, kAccessAcl, given->acl->data(), given->acl->size(), 0) != 0)
    Fail(errno);
}

}  // namespace tablora
