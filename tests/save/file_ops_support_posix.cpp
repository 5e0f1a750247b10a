/*
 * Puts a replaceable layer between the save code and the system's file calls. ForwardingFileOps
 * hands each call to real_ and returns its result as it came, so a subclass overrides just the
 * calls it wants to disturb and reaches the real ones through the base class. NoUnnamedFilesOps
 * turns away one kind of open in this way, and the object from LosingWritesOps claims more bytes
 * than it wrote.
 */
#include "file_ops_support_posix.h"
#include "save_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace tablora::test {

// mode matters only when the flags create a file, but it is passed on either way, so overrides
// need not tell the cases apart.
int ForwardingFileOps::Openat(int dirFd, const char* path, int flags, mode_t mode) {
  return real_.Openat(dirFd, path, flags, mode);
}
int ForwardingFileOps::Fstat(int fd, struct stat* info) { return real_.Fstat(fd, info); }
int ForwardingFileOps::Faccessat(int dirFd, const char* path, int mode, int flags) {
  return real_.Faccessat(dirFd, path, mode, flags);
}
int ForwardingFileOps::Isatty(int fd) { return real_.Isatty(fd); }
mode_t ForwardingFileOps::Umask(mode_t mask) { return real_.Umask(mask); }
ssize_t ForwardingFileOps::Pread(int fd, void* buffer, std::size_t size, off_t offset) {
  return real_.Pread(fd, buffer, size, offset);
}
int ForwardingFileOps::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  return real_.Poll(fds, count, timeoutMs);
}
ssize_t ForwardingFileOps::Readlinkat(int dirFd, const char* path, char* buffer, std::size_t size) {
  return real_.Readlinkat(dirFd, path, buffer, size);
}
// A short count or -1 comes back unchanged; dealing with partial writes stays with the caller.
ssize_t ForwardingFileOps::Write(int fd, const void* data, std::size_t size) {
  return real_.Write(fd, data, size);
}
ssize_t ForwardingFileOps::Pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  return real_.Pwrite(fd, data, size, offset);
}
int ForwardingFileOps::Fsync(int fd) { return real_.Fsync(fd); }
int ForwardingFileOps::Fchmod(int fd, mode_t mode) { return real_.Fchmod(fd, mode); }
int ForwardingFileOps::Fchmodat(int dirFd, const char* path, mode_t mode, int flags) {
  return real_.Fchmodat(dirFd, path, mode, flags);
}
int ForwardingFileOps::Statx(int dirFd, const char* path, int flags, unsigned mask,
                             struct statx* info) {
  return real_.Statx(dirFd, path, flags, mask, info);
}
ssize_t ForwardingFileOps::Listxattr(const char* path, char* names, std::size_t size) {
  return real_.Listxattr(path, names, size);
}
int ForwardingFileOps::Fremovexattr(int fd, const char* name) {
  return real_.Fremovexattr(fd, name);
}
acl_t ForwardingFileOps::AclGetFile(const char* path, acl_type_t type) {
  return real_.AclGetFile(path, type);
}
acl_t ForwardingFileOps::AclGetFd(int fd) { return real_.AclGetFd(fd); }
int ForwardingFileOps::AclSetFd(int fd, acl_t acl) { return real_.AclSetFd(fd, acl); }
// The callback and its context go through untouched, so the caller's filter still decides which
// attributes are copied.
int ForwardingFileOps::AttrCopyFd(const char* fromPath, int fromFd, const char* toPath, int toFd,
                                  int (*check)(const char*, error_context*),
                                  error_context* context) {
  return real_.AttrCopyFd(fromPath, fromFd, toPath, toFd, check, context);
}
int ForwardingFileOps::Fchown(int fd, uid_t owner, gid_t group) {
  return real_.Fchown(fd, owner, group);
}
int ForwardingFileOps::Close(int fd) { return real_.Close(fd); }
int ForwardingFileOps::Linkat(int fromDirFd, const char* from, int toDirFd, const char* to,
                              int flags) {
  return real_.Linkat(fromDirFd, from, toDirFd, to, flags);
}
int ForwardingFileOps::Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) {
  return real_.Renameat(fromDirFd, from, toDirFd, to);
}
int ForwardingFileOps::Unlinkat(int dirFd, const char* path, int flags) {
  return real_.Unlinkat(dirFd, path, flags);
}

// On Linux O_TMPFILE contains the O_DIRECTORY bit, so all its bits must be present; a test for any
// common bit would also take the plain opening of a folder for an unnamed file.
bool IsUnnamedFile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

int NoUnnamedFilesOps::Openat(int dirFd, const char* path, int flags, mode_t mode) {
  if (IsUnnamedFile(flags)) {
    // This is the error Linux gives where a file system has no unnamed files. It has to be in
    // errno before -1 is returned, as with a real failed open.
    errno = EOPNOTSUPP;
    return -1;
  }
  return ForwardingFileOps::Openat(dirFd, path, flags, mode);
}

void PrintTo(Temporary temporary, std::ostream* out) {
  *out << (temporary == Temporary::kUnnamed ? "Unnamed" : "Named");
}

FileOps& LosingWritesOps() {
  struct Losing : ForwardingFileOps {
    ssize_t Write(int fd, const void* data, std::size_t size) override {
      // Drops the last byte of each write longer than one: of 10 bytes 9 are written and 10
      // reported. Sizes 1 and 0 pass whole, which also keeps size - 1 from wrapping at 0.
      const ssize_t written = ForwardingFileOps::Write(fd, data, size > 1 ? size - 1 : size);
      // A real failure is still reported as one; only a success is overstated, so the loss shows
      // in the file and not in the result.
      return written < 0 ? written : static_cast<ssize_t>(size);
    }
  };
  // Static storage keeps the returned reference valid after the function ends; all callers share
  // this one object.
  static Losing ops;
  return ops;
}

}  // namespace tablora::test
