// The file operations of the running system, used unless a caller passes
// its own.
#include <fcntl.h>
#include <unistd.h>

#include "tablora/export_table.h"

namespace tablora {
namespace {

// Passes each FileOps call straight to its POSIX function, so a failure comes back as -1 with
// errno set, and short or interrupted writes are the caller's to continue.
class PosixFileOps final : public FileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    return ::open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return ::write(fd, data, size);
  }
  int Fsync(int fd) override { return ::fsync(fd); }
  int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Close(int fd) override { return ::close(fd); }
  int Rename(const char* from, const char* to) override {
    return ::rename(from, to);
  }
  int Unlink(const char* path) override { return ::unlink(path); }
  int Lstat(const char* path, struct stat* info) override {
    return ::lstat(path, info);
  }
  // The link's text gets no terminating null, and a count equal to size may mean it was cut.
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    return ::readlink(path, buffer, size);
  }
};

}  // namespace

FileOps& SystemFileOps() {
  // Built once, on the first call, even when threads race to it.
  static PosixFileOps ops;
  return ops;
}

}  // namespace tablora
