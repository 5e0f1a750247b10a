// The system calls that saving makes on POSIX systems, every one of them.
// Tests put their own implementation in between to make single calls fail.
#pragma once

#include <poll.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

struct error_context;  // libattr's

namespace tablora {

// Each operation behaves like the POSIX call of the same name, or like the
// libacl or libattr call that its comment names: on failure it returns -1
// (an ACL: nullptr) and sets errno.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Openat(int dirFd, const char* path, int flags, mode_t mode) = 0;
  virtual int Fstat(int fd, struct stat* info) = 0;
  virtual int Faccessat(int dirFd, const char* path, int mode, int flags) = 0;
  virtual int Isatty(int fd) = 0;  // 1 or 0, as isatty()
  virtual mode_t Umask(mode_t mask) = 0;
  virtual ssize_t Readlinkat(int dirFd, const char* path, char* buffer, std::size_t size) = 0;
  virtual ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual ssize_t Pwrite(int fd, const void* data, std::size_t size, off_t offset) = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Fchmodat(int dirFd, const char* path, mode_t mode, int flags) = 0;
  virtual int Statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* info) = 0;
  // Extended attributes: the names of a file's by its path, and one
  // removed from an open file.
  virtual ssize_t Listxattr(const char* path, char* names, std::size_t size) = 0;
  virtual int Fremovexattr(int fd, const char* name) = 0;
  // ACLs, through libacl: acl_get_file, acl_get_fd and acl_set_fd. The ACL
  // returned is the caller's to acl_free.
  virtual acl_t AclGetFile(const char* path, acl_type_t type) = 0;
  virtual acl_t AclGetFd(int fd) = 0;
  virtual int AclSetFd(int fd, acl_t acl) = 0;
  // The extended attributes that check lets through copied from one open
  // file to another, through libattr: attr_copy_fd.
  virtual int AttrCopyFd(const char* fromPath, int fromFd, const char* toPath, int toFd,
                         int (*check)(const char*, error_context*), error_context* context) = 0;
  virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
  virtual int Close(int fd) = 0;
  virtual int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) = 0;
  virtual int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) = 0;
  virtual int Unlinkat(int dirFd, const char* path, int flags) = 0;
};

// The operations of the running system.
FileOps& SystemFileOps();

}  // namespace tablora
