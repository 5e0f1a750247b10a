// The file operations of the running system, used unless a caller passes
// its own.
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>  // renameat

#include "tablora/file_ops.h"

namespace tablora {
namespace {

// Passes each operation straight to the system or to libacl and libattr. Results and errno come
// back untouched, so retrying an interrupted call or raising an error is left to callers such as
// ReadAt, WriteAll and Fail. The object holds no state, which lets SystemFileOps lend the same one
// to every caller.
class PosixFileOps final : public FileOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
    // The mode counts only where flags create a file (O_CREAT or O_TMPFILE).
    return ::openat(dirFd, path, flags, mode);
  }
  int Fstat(int fd, struct stat* info) override { return ::fstat(fd, info); }
  int Faccessat(int dirFd, const char* path, int mode, int flags) override {
    return ::faccessat(dirFd, path, mode, flags);
  }
  int Isatty(int fd) override { return ::isatty(fd); }
  mode_t Umask(mode_t mask) override { return ::umask(mask); }
  ssize_t Readlinkat(int dirFd, const char* path, char* buffer, std::size_t size) override {
    return ::readlinkat(dirFd, path, buffer, size);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override {
    // The descriptor's own offset does not move, so ReadAt can simply repeat the call.
    return ::pread(fd, buffer, size, offset);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return ::write(fd, data, size);
  }
  ssize_t Pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
    return ::pwrite(fd, data, size, offset);
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return ::poll(fds, count, timeoutMs);
  }
  int Fsync(int fd) override { return ::fsync(fd); }
  int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Fchmodat(int dirFd, const char* path, mode_t mode, int flags) override {
    return ::fchmodat(dirFd, path, mode, flags);
  }
  int Statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* info) override {
    return ::statx(dirFd, path, flags, mask, info);
  }
  ssize_t Listxattr(const char* path, char* names, std::size_t size) override {
    // A size of 0 asks for the room needed; a list that outgrew its buffer since then fails with
    // ERANGE.
    return ::listxattr(path, names, size);
  }
  int Fremovexattr(int fd, const char* name) override { return ::fremovexattr(fd, name); }
  acl_t AclGetFile(const char* path, acl_type_t type) override {
    // The caller owns the ACL returned and must free it with acl_free, as Extended arranges.
    return ::acl_get_file(path, type);
  }
  acl_t AclGetFd(int fd) override { return ::acl_get_fd(fd); }
  int AclSetFd(int fd, acl_t acl) override { return ::acl_set_fd(fd, acl); }
  int AttrCopyFd(const char* fromPath, int fromFd, const char* toPath, int toFd,
                 int (*check)(const char*, error_context*), error_context* context) override {
    return ::attr_copy_fd(fromPath, fromFd, toPath, toFd, check, context);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
  // Linux releases the descriptor even when close fails, so a retry could close one that another
  // thread has just opened.
  int Close(int fd) override { return ::close(fd); }
  int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) override {
    // Fails with EEXIST where the new name is taken, whereas renameat replaces the file there.
    return ::linkat(fromDirFd, from, toDirFd, to, flags);
  }
  int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
    return ::renameat(fromDirFd, from, toDirFd, to);
  }
  int Unlinkat(int dirFd, const char* path, int flags) override {
    return ::unlinkat(dirFd, path, flags);
  }
};

}  // namespace

FileOps& SystemFileOps() {
  static PosixFileOps ops;
  return ops;
}

}  // namespace tablora
