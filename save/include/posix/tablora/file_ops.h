// The system calls that saving makes on POSIX systems, every one of them.
// Tests put their own implementation in between to make single calls fail.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace tablora {

// Each operation behaves like the POSIX call of the same name: on failure
// it returns -1 and sets errno.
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
  // Extended attributes (ACLs among them): of a file by its path, and of an
  // open file.
  virtual ssize_t Getxattr(const char* path, const char* name, void* value, std::size_t size) = 0;
  virtual ssize_t Listxattr(const char* path, char* names, std::size_t size) = 0;
  virtual ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) = 0;
  virtual int Fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                        int flags) = 0;
  virtual int Fremovexattr(int fd, const char* name) = 0;
  virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
  virtual int Close(int fd) = 0;
  virtual int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) = 0;
  virtual int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) = 0;
  virtual int Unlinkat(int dirFd, const char* path, int flags) = 0;
};

// The operations of the running system.
FileOps& SystemFileOps();

}  // namespace tablora
