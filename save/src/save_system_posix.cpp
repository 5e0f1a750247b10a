// Saving on POSIX systems: the primitives of save_system.h, through the
// system calls of FileOps.
//
// The target's path is walked one name at a time through descriptors, so
// that every symbolic link on it passes the test that the kernel's
// fs.protected_symlinks makes, extended to folders that their group may
// write to, whatever that setting is on this machine, and nothing can be
// swapped in between the test and the use.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interruption.h"
#include "save_system.h"
#include "tablora/file_ops.h"
#include "tablora/save_file.h"
#include "tablora/scratch_folder.h"

namespace tablora {
namespace {

// How many symbolic links are followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

// The size of the pieces copied from a scratch file.
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;

[[noreturn]] void Fail(int errorCode) { throw EInOutError(errorCode); }

// An open descriptor, closed when it goes out of scope unless Close()
// closed it already (and checked that).
class Descriptor {
 public:
  Descriptor(FileOps& ops, int fd) : ops_(&ops), fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : ops_(other.ops_), fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Discard();
      ops_ = other.ops_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { Discard(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Closes the descriptor and ignores a failure: for cleaning up after an
  // earlier error, and for descriptors that were only looked through.
  void Discard() {
    if (fd_ >= 0) ops_->Close(std::exchange(fd_, -1));
  }

  // The descriptor is gone after a failed close too, so it is never closed
  // twice.
  void Close() {
    if (ops_->Close(std::exchange(fd_, -1)) != 0) Fail(errno);
  }

 private:
  FileOps* ops_;
  int fd_;
};

Descriptor OpenOrFail(FileOps& ops, int dirFd, const char* path, int flags, mode_t mode = 0) {
  const int fd = ops.Openat(dirFd, path, flags, mode);
  if (fd < 0) Fail(errno);
  return Descriptor(ops, fd);
}

struct stat StatOrFail(FileOps& ops, int fd) {
  struct stat info {};
  if (ops.Fstat(fd, &info) != 0) Fail(errno);
  return info;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The name under /proc by which a library that opens files by name writes
// into an open file, an unnamed one among them; nothing where /proc does
// not name that very file.
std::optional<std::string> ProcName(FileOps& ops, int fd) {
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  const int named = ops.Openat(AT_FDCWD, name.c_str(), O_PATH | O_CLOEXEC, 0);
  if (named < 0) {
    if (errno == ENOENT) return std::nullopt;  // no /proc
    Fail(errno);
  }
  Descriptor looked(ops, named);
  if (IdentityOf(StatOrFail(ops, named)) != IdentityOf(StatOrFail(ops, fd))) return std::nullopt;
  return name;
}

// ---------------------------------------------------------------------------
// Writing

// Writes all of data, retrying short and interrupted writes. On a
// descriptor that does not block, waits up to timeoutMs for room.
void WriteAll(FileOps& ops, int fd, const char* data, std::size_t size, int timeoutMs) {
  while (size > 0) {
    const ssize_t written = ops.Write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) Fail(errno);
      pollfd waiting{fd, POLLOUT, 0};
      const int ready = ops.Poll(&waiting, 1, timeoutMs);
      if (ready < 0 && errno != EINTR) Fail(errno);
      if (ready == 0) throw EInOutError(ETIMEDOUT, "The reader stopped reading");
      continue;
    }
    // A write that makes no progress would otherwise loop for ever.
    if (written == 0) Fail(EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// ---------------------------------------------------------------------------
// Finding the target

// The number of the descriptor that a path names, when it is one of the
// system's names for an open descriptor of this process.
std::optional<int> DescriptorNamed(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string ownProcess = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(ownProcess)}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    return std::stoi(std::string(digits));
  }
  return std::nullopt;
}

// The names of a path, in order. A path that ends with '/' names a folder:
// it ends with ".".
std::deque<std::string> NamesOf(std::string_view path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) names.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (!path.empty() && path.back() == '/') names.emplace_back(".");
  return names;
}

// The target of a save: an open descriptor to write through, or a name in a
// folder, which may exist or not.
struct TargetInfo {
  std::optional<int> descriptor;
  std::optional<Descriptor> folder;  // opened with O_PATH
  std::string name;
  bool exists = false;
  struct stat info {};             // of the existing file, which is no link
  std::optional<Descriptor> file;  // the existing file, opened with O_PATH

  static TargetInfo OpenDescriptor(int fd) {
    TargetInfo target;
    target.descriptor = fd;
    return target;
  }
  static TargetInfo InFolder(Descriptor folder, std::string name, const struct stat* info,
                             std::optional<Descriptor> file = {}) {
    TargetInfo target;
    target.folder.emplace(std::move(folder));
    target.name = std::move(name);
    target.exists = info != nullptr;
    if (info != nullptr) target.info = *info;
    target.file = std::move(file);
    return target;
  }
};

// In a sticky folder that its group or everybody may write to, a symbolic
// link, a file or a FIFO that neither the saver nor the folder's owner owns
// may have been planted there to lead or catch what is saved under its
// name: the link is not followed, the file or FIFO neither written into
// nor replaced, root included. (The kernel's protected_symlinks refuses
// such links only in folders that everybody may write to; its
// protected_regular and protected_fifos at 2 cover the group's too, but
// only opens that may create, and never a rename.)
void CheckNotPlanted(FileOps& ops, int folderFd, const struct stat& entry) {
  if (!S_ISLNK(entry.st_mode) && !S_ISREG(entry.st_mode) && !S_ISFIFO(entry.st_mode)) return;
  const struct stat folder = StatOrFail(ops, folderFd);
  const bool shared =
      (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (shared && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid) Fail(EACCES);
}

std::string ReadLink(FileOps& ops, int linkFd) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ops.Readlinkat(linkFd, "", text.data(), text.size());
    if (length < 0) Fail(errno);
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);  // possibly cut short: read it again
  }
}

Descriptor OpenFolder(FileOps& ops, int dirFd, const char* path) {
  return OpenOrFail(ops, dirFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The identities of the folders under /proc that list this process's
// descriptors by number; none without /proc.
std::vector<FileIdentity> DescriptorFolders(FileOps& ops) {
  std::vector<FileIdentity> folders;
  for (const char* path : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    const int fd = ops.Openat(AT_FDCWD, path, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      Fail(errno);
    }
    Descriptor looked(ops, fd);
    folders.push_back(IdentityOf(StatOrFail(ops, fd)));
  }
  return folders;
}

// The number that name is, when it could be a descriptor's.
std::optional<int> DescriptorNumber(std::string_view name) {
  if (name.empty() || name.size() > 9 ||
      name.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::stoi(std::string(name));
}

// Walks the path one name at a time, from the working folder or the root,
// following symbolic links where the kernel's protection would. A name in
// the folder of this process's descriptors, however the path got there
// (/dev/fd/./1, /proc/self/fd//1, /proc/PID/fd/1, a relative link), is
// that descriptor: it is written through, never replaced or followed to
// the file it is open on.
TargetInfo FindTarget(FileOps& ops, const std::string& path) {
  if (path.empty()) Fail(ENOENT);
  // Without /proc, these names still stand for descriptors.
  if (const auto fd = DescriptorNamed(path)) return TargetInfo::OpenDescriptor(*fd);
  const std::vector<FileIdentity> descriptorFolders = DescriptorFolders(ops);
  std::deque<std::string> names = NamesOf(path);
  Descriptor folder = OpenFolder(ops, AT_FDCWD, path.front() == '/' ? "/" : ".");
  int links = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    if (name == "." || name == "..") {
      if (last) Fail(EISDIR);  // the path names a folder
      if (name == "..") folder = OpenFolder(ops, folder.Get(), "..");
      continue;
    }
    if (const auto number = DescriptorNumber(name); number && last && !descriptorFolders.empty()) {
      const FileIdentity here = IdentityOf(StatOrFail(ops, folder.Get()));
      for (const FileIdentity& descriptors : descriptorFolders)
        if (here == descriptors) return TargetInfo::OpenDescriptor(*number);
    }
    const int fd = ops.Openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENOENT && last)
        return TargetInfo::InFolder(std::move(folder), std::move(name), nullptr);
      Fail(errno);
    }
    Descriptor entry(ops, fd);
    const struct stat info = StatOrFail(ops, fd);
    if (S_ISLNK(info.st_mode)) {
      CheckNotPlanted(ops, folder.Get(), info);
      if (++links > kMaxLinks) Fail(ELOOP);
      const std::string text = ReadLink(ops, fd);
      if (text.empty()) Fail(ENOENT);
      if (text.front() == '/') {
        // A link to the name of a descriptor, as /dev/stdout is one.
        std::string whole = text;
        for (const std::string& rest : names) whole += "/" + rest;
        if (const auto descriptor = DescriptorNamed(whole))
          return TargetInfo::OpenDescriptor(*descriptor);
        folder = OpenFolder(ops, AT_FDCWD, "/");
      }
      std::deque<std::string> linked = NamesOf(text);
      names.insert(names.begin(), linked.begin(), linked.end());
      continue;
    }
    if (last) {
      return TargetInfo::InFolder(std::move(folder), std::move(name), &info, std::move(entry));
    }
    if (!S_ISDIR(info.st_mode)) Fail(ENOTDIR);
    folder = std::move(entry);
  }
  Fail(EISDIR);  // only "/" and the like get here
}

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// Access: permission bits, ACLs and extended attributes

// The access ACL's extended attribute, in the kernel's format: a 4-byte
// version, then entries of a 2-byte tag, 2-byte permissions and a 4-byte id.
constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr std::size_t kAclHeaderSize = 4;
constexpr std::size_t kAclEntrySize = 8;
constexpr std::uint16_t kAclUserObject = 0x01;
constexpr std::uint16_t kAclGroupObject = 0x04;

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

// Sets the permissions of every entry of an ACL with the tag.
void SetAclPermissions(std::string& acl, std::uint16_t tag, mode_t permissions) {
  for (std::size_t at = kAclHeaderSize; at + kAclEntrySize <= acl.size(); at += kAclEntrySize) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(acl[at + i]); };
    if ((byte(0) | byte(1) << 8) != tag) continue;
    acl[at + 2] = static_cast<char>(permissions & 07);
    acl[at + 3] = 0;
  }
}

// Removes a file's access ACL, which an unnamed file takes from its
// folder's default ACL: its permission bits alone then say who may open it.
void RemoveAccessAcl(FileOps& ops, int fd) {
  if (ops.Fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) Fail(errno);
}

// ---------------------------------------------------------------------------
// The temporary file

// The permission bits a new file gets: 0666 less the umask. The umask is
// read from /proc, since setting it to read it would change it for a moment
// for every thread of the program.
mode_t NewFileMode(FileOps& ops) {
  const int fd = ops.Openat(AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC, 0);
  if (fd >= 0) {
    Descriptor status(ops, fd);
    std::string text(4096, '\0');
    const ssize_t length = ops.Pread(fd, text.data(), text.size(), 0);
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

// A file that a save writes before it is put in place: in the target's
// folder, the temporary file that becomes the target; in the temporary
// folder, a scratch file for a library that writes by name. Where the file
// system allows it, the file has no name while it is written (O_TMPFILE):
// nobody else can open it, and nothing is left if the program is killed.
// Elsewhere a hidden name is created at once, readable by its owner only,
// and removed when this goes out of scope unless Rename() put the file in
// the target's place.
class PrivateFile {
 public:
  // Whether the file starts unnamed: where the file system allows it, only
  // (in a folder whose names cannot be removed), or never.
  enum class Naming { kUnnamedFirst, kUnnamedOnly, kNamed };

  // The hidden name is made from base, the name of the file it stands for.
  // access is O_WRONLY or O_RDWR; a named file that is only read may be
  // O_RDONLY.
  PrivateFile(FileOps& ops, Descriptor folder, std::string base, Removal removal, int access,
              Naming naming = Naming::kUnnamedFirst)
      : ops_(ops),
        folder_(std::move(folder)),
        base_(std::move(base)),
        removal_(removal),
        mayName_(naming != Naming::kUnnamedOnly),
        descriptor_(ops, -1) {
    if (naming != Naming::kNamed) {
      const int fd = ops_.Openat(folder_.Get(), ".", O_TMPFILE | access | O_CLOEXEC, 0600);
      if (fd >= 0) {
        descriptor_ = Descriptor(ops_, fd);
        RemoveAccessAcl(ops_, Fd());
        return;
      }
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
      if (!mayName_) Fail(EPERM);
    }
    CreateNamed(access);
    try {
      RemoveAccessAcl(ops_, Fd());
    } catch (...) {
      Abandon();  // no destructor runs for what a constructor did not finish
      throw;
    }
  }
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;
  ~PrivateFile() { Abandon(); }

  // Closes the file and removes its name, if it has one, ignoring failures.
  void Abandon() {
    descriptor_.Discard();
    if (name_.empty()) return;
    ops_.Unlinkat(folder_.Get(), name_.c_str(), 0);
    DisarmRemoval(removal_);
    name_.clear();
  }

  int Fd() const { return descriptor_.Get(); }
  int FolderFd() const { return folder_.Get(); }

  // Closes and removes the file, and says when its name cannot be removed.
  void Remove() {
    descriptor_.Discard();
    if (name_.empty()) return;
    if (ops_.Unlinkat(folder_.Get(), name_.c_str(), 0) != 0) Fail(errno);
    DisarmRemoval(removal_);
    name_.clear();
  }
  // The hidden name, empty while the file has none.
  const std::string& Name() const { return name_; }

  // Gives the file the access of the replaced file, open as `replaced`
  // (O_PATH) under the name `name` in the folder, as the file has it now,
  // so that a change made to it during the save is kept: its owner and
  // group where the process may set them, its permission bits less
  // set-user-ID, set-group-ID and sticky, its access ACL and its user
  // extended attributes. Nobody gets access that they did not have: where
  // the owner is not kept, the saver owns the file and gets, as its owner,
  // what it could do with the old file; where the group is not kept, the
  // file's group gets nothing. Where the ACL cannot be given, the group's
  // bits are those of its owning group's entry, never the ACL's mask,
  // which would widen access.
  void TakeOver(int replaced, const std::string& name) {
    const struct stat info = StatOrFail(ops_, replaced);
    struct stat own = StatOrFail(ops_, Fd());
    if (own.st_uid != info.st_uid || own.st_gid != info.st_gid) {
      // Only root may give a file away; others may still set its group.
      if (ops_.Fchown(Fd(), info.st_uid, info.st_gid) != 0)
        ops_.Fchown(Fd(), static_cast<uid_t>(-1), info.st_gid);
      own = StatOrFail(ops_, Fd());
    }
    // The replaced file by its name under /proc, which takes no open of
    // the file itself.
    const std::string path = "/proc/self/fd/" + std::to_string(replaced);
    std::optional<std::string> acl;
    bool known = true;
    try {
      acl = Attribute([&](char* value, std::size_t size) {
        return ops_.Getxattr(path.c_str(), kAccessAcl, value, size);
      });
    } catch (const EInOutError& error) {
      if (error.ErrorCode() != ENOENT) throw;
      known = false;  // no /proc
    }
    mode_t mode = info.st_mode & 0777;
    if (own.st_uid != info.st_uid) {
      const mode_t saver = known ? SaverAccess(AT_FDCWD, path.c_str(), 0)
                                 : SaverAccess(folder_.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW);
      mode = (mode & ~S_IRWXU) | saver << 6;
      if (acl) SetAclPermissions(*acl, kAclUserObject, saver);
    }
    if (own.st_gid != info.st_gid) {
      mode &= ~S_IRWXG;
      if (acl) SetAclPermissions(*acl, kAclGroupObject, 0);
    }
    if (!known) mode &= ~S_IRWXG;  // a mask, maybe: nothing for the group
    SetMode(mode);
    if (acl && ops_.Fsetxattr(Fd(), kAccessAcl, acl->data(), acl->size(), 0) != 0) {
      if (errno != EOPNOTSUPP && errno != EPERM && errno != EINVAL) Fail(errno);
      SetMode((mode & ~S_IRWXG) | GroupObjectPermissions(*acl).value_or(0) << 3);
    }
    if (known) CopyUserAttributes(path);
  }

  // Gives a new file what an unnamed file created with mode 0666 in the
  // folder gets: the folder's default ACL where it has one, else the bits
  // that the umask leaves.
  void TakeOverNew() {
    const int probe = ops_.Openat(folder_.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (probe < 0) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
      SetMode(NewFileMode(ops_));
      return;
    }
    Descriptor made(ops_, probe);
    SetMode(StatOrFail(ops_, probe).st_mode & 0777);
    const std::optional<std::string> acl = Attribute([&](char* value, std::size_t size) {
      return ops_.Fgetxattr(probe, kAccessAcl, value, size);
    });
    if (acl && ops_.Fsetxattr(Fd(), kAccessAcl, acl->data(), acl->size(), 0) != 0) Fail(errno);
    made.Close();
  }

  // Puts the file in the place of target, in the same folder. A new target
  // gets its name at once, so that nothing is ever left under another name;
  // an existing one is replaced by a rename from a hidden name, which
  // SIGKILL alone can leave behind (a link cannot replace a file).
  void Rename(const std::string& target, bool replacing) {
    if (name_.empty() && !replacing) {
      if (LinkAs(target)) {
        // In place and synced: a failed close changes nothing of that.
        descriptor_.Discard();
        return;
      }
      if (!CannotLink(errno) || !mayName_) Fail(errno);
      MoveToNamed();
    }
    if (name_.empty()) LinkIn();
    descriptor_.Close();
    if (ops_.Renameat(folder_.Get(), name_.c_str(), folder_.Get(), target.c_str()) != 0) {
      const int error = errno;
      // Private again for the moment before it is removed.
      ops_.Fchmodat(folder_.Get(), name_.c_str(), 0600, 0);
      Fail(error);
    }
    DisarmRemoval(removal_);
    name_.clear();
  }

 private:
  // Copies the extended attributes of the "user." namespace of the file at
  // path; the others are the system's (ACLs, capabilities, security labels).
  void CopyUserAttributes(const std::string& path) {
    const std::optional<std::string> names = Attribute(
        [&](char* list, std::size_t size) { return ops_.Listxattr(path.c_str(), list, size); });
    if (!names) return;
    for (std::size_t at = 0; at < names->size();) {
      const std::string name(names->c_str() + at);
      at += name.size() + 1;
      if (!name.starts_with("user.")) continue;
      const std::optional<std::string> value = Attribute([&](char* buffer, std::size_t size) {
        return ops_.Getxattr(path.c_str(), name.c_str(), buffer, size);
      });
      if (value && ops_.Fsetxattr(Fd(), name.c_str(), value->data(), value->size(), 0) != 0)
        Fail(errno);
    }
  }

  void SetMode(mode_t mode) {
    if (ops_.Fchmod(Fd(), mode) != 0) Fail(errno);
  }

  // What this process may do with the file that path names in the folder
  // folderFd, as the kernel says: read, write and execute permission bits.
  mode_t SaverAccess(int folderFd, const char* path, int flags) {
    mode_t access = 0;
    for (const auto& [test, bit] :
         {std::pair{R_OK, 04}, std::pair{W_OK, 02}, std::pair{X_OK, 01}}) {
      if (ops_.Faccessat(folderFd, path, test, AT_EACCESS | flags) == 0)
        access |= bit;
      else if (errno != EACCES && errno != EPERM && errno != EROFS)
        Fail(errno);
    }
    return access;
  }

  void CreateNamed(int access) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      std::string name = TemporaryNameFor(base_);
      const int fd = ops_.Openat(folder_.Get(), name.c_str(),
                                 O_CREAT | O_EXCL | access | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        descriptor_ = Descriptor(ops_, fd);
        Named(std::move(name));
        return;
      }
      if (errno != EEXIST) break;
    }
    Fail(errno);
  }

  // Whether a failed link says that the unnamed file cannot be linked at
  // all here, rather than that this link failed.
  static bool CannotLink(int error) {
    return error == ENOENT || error == EPERM || error == EINVAL || error == EOPNOTSUPP;
  }

  // Gives the unnamed file the name `name`: through its descriptor
  // (linkat with AT_EMPTY_PATH, which Linux 6.10 and later allow without a
  // capability), else through its name under /proc. False, with errno,
  // where neither works.
  bool LinkAs(const std::string& name) {
    if (ops_.Linkat(Fd(), "", folder_.Get(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (!CannotLink(errno)) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(Fd());
    return ops_.Linkat(AT_FDCWD, self.c_str(), folder_.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  // Gives the unnamed file its hidden name, or, where it cannot be linked
  // (an older kernel without /proc), copies it to a named file.
  void LinkIn() {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      std::string name = TemporaryNameFor(base_);
      if (LinkAs(name)) {
        Named(std::move(name));
        return;
      }
      if (CannotLink(errno)) {
        MoveToNamed();
        return;
      }
      if (errno != EEXIST) break;
    }
    Fail(errno);
  }

  // Copies the unnamed file, complete and synced, to a new named one with
  // its permission bits, owner and group, which takes its place.
  void MoveToNamed() {
    const struct stat unnamed = StatOrFail(ops_, Fd());
    Descriptor from = std::exchange(descriptor_, Descriptor(ops_, -1));
    CreateNamed(O_WRONLY);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
    for (off_t at = 0;;) {
      const ssize_t length = ops_.Pread(from.Get(), buffer.get(), kCopyBufferSize, at);
      if (length < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      if (length == 0) break;
      WriteAll(ops_, Fd(), buffer.get(), static_cast<std::size_t>(length), -1);
      at += length;
    }
    if (ops_.Fsync(Fd()) != 0) Fail(errno);
    if (ops_.Fchown(Fd(), unnamed.st_uid, unnamed.st_gid) != 0)
      ops_.Fchown(Fd(), static_cast<uid_t>(-1), unnamed.st_gid);
    SetMode(unnamed.st_mode & 0777);
  }

  void Named(std::string name) {
    name_ = std::move(name);
    ArmRemoval(removal_, folder_.Get(), name_);
  }

  FileOps& ops_;
  Descriptor folder_;
  const std::string base_;
  const Removal removal_;
  const bool mayName_;  // whether a name can be removed again
  std::string name_;
  Descriptor descriptor_;
};

// The folder for scratch files: $TMPDIR, or /tmp.
const char* TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// ---------------------------------------------------------------------------
// The primitives

class PosixSaveSystem final : public SaveSystem {
 public:
  PosixSaveSystem(FileOps& ops, int streamTimeoutMs)
      : ops_(ops), streamTimeoutMs_(streamTimeoutMs) {}

  Target Find(const std::string& fileName) override {
    target_ = FindTarget(ops_, fileName);
    if (target_.descriptor) return UseDescriptor(*target_.descriptor);
    if (!target_.exists) return Target::kNew;
    if (S_ISDIR(target_.info.st_mode)) Fail(EISDIR);
    CheckNotPlanted(ops_, target_.folder->Get(), target_.info);
    return S_ISREG(target_.info.st_mode) ? Target::kFile : Target::kStream;
  }

  // A standard descriptor that was closed when the program started holds
  // /dev/null now (OpenStandardDescriptors): what went there would be lost.
  Target UseDescriptor(int fd) override {
    if (StandardDescriptorWasClosed(fd)) {
      static constexpr const char* kNames[] = {"standard input", "standard output",
                                               "standard error"};
      throw EStandaloneError(EBADF, std::string(kNames[fd]) + " is closed");
    }
    target_.descriptor = fd;
    target_.exists = true;
    target_.info = StatOrFail(ops_, fd);
    sink_ = fd;
    return Target::kDescriptor;
  }

  std::optional<FileIdentity> IdentityNow() override {
    if (sink_ >= 0 && !temporary_) return IdentityOf(StatOrFail(ops_, sink_));
    const int folder = temporary_ ? temporary_->FolderFd() : target_.folder->Get();
    return Identity(folder, target_.name.c_str(), O_NOFOLLOW);
  }

  std::optional<FileIdentity> IdentityOfPath(const std::string& path) override {
    return Identity(AT_FDCWD, path.c_str(), 0);
  }

  // Names are compared by identity and content alone.
  bool SameFinalPath(const std::string&) override { return false; }

  // The target as it is now: what is open, or what its name names in the
  // folder found, a link not followed. Its size is looked at without
  // opening it (a watcher sees nothing); only a regular file of content's
  // size is opened to be read, without changing its access time where the
  // process may ask that.
  bool TargetHolds(std::span<const std::uint8_t> content) override {
    if (content.empty()) return false;
    std::optional<Descriptor> named;
    int fd = sink_;
    if (sink_ < 0 || temporary_) {
      const int folder = temporary_ ? temporary_->FolderFd() : target_.folder->Get();
      const int opened =
          ops_.Openat(folder, target_.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
      if (opened < 0) {
        if (errno == ENOENT) return false;
        Fail(errno);
      }
      named.emplace(ops_, opened);
      fd = opened;
    }
    const struct stat info = StatOrFail(ops_, fd);
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != content.size())
      return false;
    const Descriptor reopened = OpenToCompare(fd, info);
    const int file = reopened.IsOpen() ? reopened.Get() : fd;
    off_t at = 0;
    return ReadsAs(content, [&](std::uint8_t* into, std::size_t room) -> std::size_t {
      for (;;) {
        const ssize_t got = ops_.Pread(file, into, room, at);
        if (got >= 0) {
          at += got;
          return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) FailCannotTell(errno);
      }
    });
  }

  bool TargetIsTerminal() override { return sink_ >= 0 && ops_.Isatty(sink_) == 1; }

  // Asks the kernel whether the file may be written, as an open for
  // writing would, without opening it: a watcher sees no write, and no
  // time changes. A rename alone would replace a read-only file too.
  void CheckReplaceable() override {
    if (ops_.Faccessat(target_.folder->Get(), target_.name.c_str(), W_OK,
                       AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
      Fail(errno);
  }

  // Opening does not wait: a FIFO without a reader fails at once.
  void OpenStream() override {
    const int fd = ops_.Openat(target_.folder->Get(), target_.name.c_str(),
                               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENXIO && S_ISFIFO(target_.info.st_mode))
        throw EInOutError(ENXIO, "No program is reading from the FIFO");
      if (errno == ENXIO && S_ISSOCK(target_.info.st_mode))
        throw EInOutError(ENXIO, "A socket cannot be opened as a file");
      Fail(errno);
    }
    stream_ = Descriptor(ops_, fd);
    sink_ = fd;
    // A reader that goes away fails the save with "Broken pipe" instead of
    // ending the program.
    brokenPipe_.emplace(SIGPIPE);
  }

  // In an append-only folder a name can be made but never removed or
  // renamed over: an existing file there is refused before anything is
  // named, and a new one is made unnamed and linked in under its name.
  void CreateTemporary() override {
    const bool appendOnly = AppendOnly(target_.folder->Get());
    if (appendOnly && target_.exists) Fail(EPERM);
    temporary_.emplace(
        ops_, std::move(*target_.folder), target_.name, kTemporaryRemoval, O_RDWR,
        appendOnly ? PrivateFile::Naming::kUnnamedOnly : PrivateFile::Naming::kUnnamedFirst);
    sink_ = temporary_->Fd();
  }

  void Write(const char* data, std::size_t size) override {
    WriteAll(ops_, sink_, data, size, temporary_ ? -1 : streamTimeoutMs_);
  }

  std::optional<std::string> TemporaryName() override { return ProcName(ops_, temporary_->Fd()); }

  // Unnamed where /proc names the files of this process, else named.
  // A failure there is the folder's, and names it.
  std::string CreateScratch() override {
    const char* folderName = TemporaryFolder();
    try {
      return CreateScratchIn(folderName);
    } catch (const EInOutError& error) {
      throw EScratchFolderError(folderName, error.ErrorCode());
    }
  }

  std::string CreateScratchIn(const char* folderName) {
    Descriptor folder = OpenFolder(ops_, AT_FDCWD, folderName);
    const bool proc = ProcName(ops_, folder.Get()).has_value();
    // Only read here; an unnamed file cannot be opened for reading alone.
    scratch_.emplace(ops_, std::move(folder), "tablora", kScratchRemoval, proc ? O_RDWR : O_RDONLY,
                     proc ? PrivateFile::Naming::kUnnamedFirst : PrivateFile::Naming::kNamed);
    if (!scratch_->Name().empty()) return std::string(folderName) + "/" + scratch_->Name();
    if (std::optional<std::string> name = ProcName(ops_, scratch_->Fd())) return std::move(*name);
    Fail(ENOENT);
  }

  std::uint64_t CopyScratch() override {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
    std::uint64_t at = 0;
    for (;;) {
      const ssize_t length =
          ops_.Pread(scratch_->Fd(), buffer.get(), kCopyBufferSize, static_cast<off_t>(at));
      if (length < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      if (length == 0) break;
      Write(buffer.get(), static_cast<std::size_t>(length));
      at += static_cast<std::uint64_t>(length);
    }
    scratch_->Remove();
    scratch_.reset();
    return at;
  }

  void Flush(std::uint64_t size) override {
    if (ops_.Fsync(temporary_->Fd()) != 0) Fail(errno);
    if (size == kUncounted) return;
    if (static_cast<std::uint64_t>(StatOrFail(ops_, temporary_->Fd()).st_size) != size)
      throw EInOutError(EIO, "The file written is not complete");
  }

  void TakeOverAccess() override {
    if (target_.exists)
      temporary_->TakeOver(target_.file->Get(), target_.name);
    else
      temporary_->TakeOverNew();
  }

  void Rename() override { temporary_->Rename(target_.name, target_.exists); }

  void Finish() override {
    if (stream_.IsOpen()) stream_.Close();
    if (temporary_) SyncFolder(temporary_->FolderFd());
  }

 private:
  bool AppendOnly(int folderFd) {
    struct statx info {};
    if (ops_.Statx(folderFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) != 0) Fail(errno);
    return (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_APPEND) != 0;
  }

  // The identity of what path names in the folder folderFd now; nothing
  // where nothing is.
  std::optional<FileIdentity> Identity(int folderFd, const char* path, int flags) {
    const int fd = ops_.Openat(folderFd, path, O_PATH | O_CLOEXEC | flags, 0);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      Fail(errno);
    }
    Descriptor looked(ops_, fd);
    return IdentityOf(StatOrFail(ops_, fd));
  }

  // The file open as fd (O_PATH, or the target's own descriptor) and
  // described by info, opened for reading: through /proc, which opens that
  // very file again. Without /proc, the target's name is opened again and
  // must still be that file, and the target's own descriptor is read as it
  // is (none is returned).
  Descriptor OpenToCompare(int fd, const struct stat& info) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int opened = OpenForReading(AT_FDCWD, self.c_str(), 0);
    if (opened < 0 && errno == ENOENT) {
      if (fd == sink_) return Descriptor(ops_, -1);
      opened = OpenForReading(temporary_ ? temporary_->FolderFd() : target_.folder->Get(),
                              target_.name.c_str(), O_NOFOLLOW);
      if (opened >= 0) {
        Descriptor again(ops_, opened);
        if (IdentityOf(StatOrFail(ops_, opened)) == IdentityOf(info)) return again;
        throw EInOutError(EAGAIN, "Cannot tell whether it is the input file: it was replaced");
      }
    }
    if (opened < 0) FailCannotTell(errno);
    return Descriptor(ops_, opened);
  }

  // Opens for reading alone, without changing the file's access time where
  // this process owns it (or may act as if it did).
  int OpenForReading(int folderFd, const char* path, int flags) {
    const int reading = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags;
    const int fd = ops_.Openat(folderFd, path, reading | O_NOATIME, 0);
    if (fd >= 0 || errno != EPERM) return fd;
    return ops_.Openat(folderFd, path, reading, 0);
  }

  // Makes the rename itself durable. The data is safe already, so a
  // failure here is ignored.
  void SyncFolder(int folderFd) {
    const int fd = ops_.Openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    Descriptor folder(ops_, fd);
    ops_.Fsync(fd);
  }

  FileOps& ops_;
  const int streamTimeoutMs_;
  // Destroyed last: the files below are removed while it still holds.
  const InterruptGuard interruptGuard_;
  TargetInfo target_;
  Descriptor stream_{ops_, -1};
  std::optional<IgnoredSignal> brokenPipe_;
  std::optional<PrivateFile> temporary_;
  std::optional<PrivateFile> scratch_;
  int sink_ = -1;  // where Write() writes
};

}  // namespace

std::unique_ptr<SaveSystem> MakeSaveSystem(FileOps& ops, int streamTimeoutMs) {
  return std::make_unique<PosixSaveSystem>(ops, streamTimeoutMs);
}

bool IdentityIsUnique(const FileIdentity&) { return true; }

std::optional<FileIdentity> FileIdentity::OfPath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

std::optional<FileIdentity> FileIdentity::OfDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

void WriteText(int fd, std::string_view text) {
  WriteAll(SystemFileOps(), fd, text.data(), text.size(), -1);
}

}  // namespace tablora
