// What every POSIX file of the save shares (descriptors_posix.h).
#include "descriptors_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tablora {

// Turns the descriptor calls of FileOps into helpers that raise a failure as an exception: those
// that open, look at or write a file pass errno to Fail, which throws it as an EInOutError. ReadAt
// and GiveOwner differ: the first returns -1 and leaves errno to its caller, the second reports
// nothing.
void Fail(int errorCode) { throw EInOutError(SystemError(errorCode)); }

Descriptor OpenOrFail(FileOps& ops, int dirFd, const char* path, int flags, mode_t mode) {
  const int fd = ops.Openat(dirFd, path, flags, mode);
  if (fd < 0) Fail(errno);
  return Descriptor(ops, fd);
}

Descriptor OpenFolder(FileOps& ops, int dirFd, const char* path) {
  return OpenOrFail(ops, dirFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

struct stat StatOrFail(FileOps& ops, int fd) {
  struct stat info {};
  if (ops.Fstat(fd, &info) != 0) Fail(errno);
  return info;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// A kernel that does not know O_TMPFILE sees a folder opened for writing, hence EISDIR.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::optional<std::string> ProcName(FileOps& ops, int fd) {
  std::string name = ProcPath(fd);
  const int named = ops.Openat(AT_FDCWD, name.c_str(), O_PATH | O_CLOEXEC, 0);
  if (named < 0) {
    if (errno == ENOENT) return std::nullopt;  // no /proc
    Fail(errno);
  }
  Descriptor looked(ops, named);
  // Device and inode must both match, or a write through the name could reach another file.
  if (IdentityOf(StatOrFail(ops, named)) != IdentityOf(StatOrFail(ops, fd))) return std::nullopt;
  return name;
}

void WriteAll(FileOps& ops, int fd, const char* data, std::size_t size, int timeoutMs) {
  while (size > 0) {
    const ssize_t written = ops.Write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) Fail(errno);
      pollfd waiting{fd, POLLOUT, 0};
      // The limit holds for one wait, not the whole write: with 5000, a reader that makes room
      // every 4 seconds never runs into it.
      const int ready = ops.Poll(&waiting, 1, timeoutMs);
      if (ready < 0 && errno != EINTR) Fail(errno);
      if (ready == 0) throw EInOutError(InOutErrc::kReaderStopped);
      continue;
    }
    // A write that makes no progress would otherwise loop for ever.
    if (written == 0) Fail(EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

ssize_t ReadAt(FileOps& ops, int fd, void* into, std::size_t room, off_t at) {
  for (;;) {
    const ssize_t got = ops.Pread(fd, into, room, at);
    if (got >= 0 || errno != EINTR) return got;
  }
}

void GiveOwner(FileOps& ops, int fd, uid_t owner, gid_t group) {
  // An owner of -1 leaves the owner alone. TakeOverAccess looks at the file again afterwards to
  // learn which of the two took effect.
  if (ops.Fchown(fd, owner, group) != 0) ops.Fchown(fd, static_cast<uid_t>(-1), group);
}

}  // namespace tablora
