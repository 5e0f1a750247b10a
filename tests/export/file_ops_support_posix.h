// The POSIX file operations that the export tests put in between.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ostream>

#include "tablora/file_ops.h"

namespace tablora::test {

// Passes every call on to the system; subclasses change some of them.
class ForwardingFileOps : public FileOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override;
  int Fstat(int fd, struct stat* info) override;
  int Faccessat(int dirFd, const char* path, int mode, int flags) override;
  int Isatty(int fd) override;
  mode_t Umask(mode_t mask) override;
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
  ssize_t Readlinkat(int dirFd, const char* path, char* buffer,
                     std::size_t size) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  int Fsync(int fd) override;
  int Fchmod(int fd, mode_t mode) override;
  int Fchown(int fd, uid_t owner, gid_t group) override;
  int Close(int fd) override;
  int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to,
             int flags) override;
  int Renameat(int fromDirFd, const char* from, int toDirFd,
               const char* to) override;
  int Unlinkat(int dirFd, const char* path, int flags) override;

 private:
  FileOps& real_ = SystemFileOps();
};

// Saves through a named temporary file, as on file systems without
// unnamed ones (O_TMPFILE).
class NoUnnamedFilesOps : public ForwardingFileOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override;
};

// Whether flags ask for an unnamed temporary file.
bool IsUnnamedFile(int flags);

// How the temporary file is made, for tests that run both ways.
enum class Temporary { kUnnamed, kNamed };
void PrintTo(Temporary temporary, std::ostream* out);

}  // namespace tablora::test
