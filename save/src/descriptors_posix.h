// What every POSIX file of the save shares: descriptors opened through
// FileOps and closed once, what they are, their names under /proc, whole
// writes and reads.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "tablora/file_ops.h"
#include "tablora/save_file.h"

namespace tablora {

// Raises the system's error errorCode (an errno value).
[[noreturn]] void Fail(int errorCode);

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

Descriptor OpenOrFail(FileOps& ops, int dirFd, const char* path, int flags, mode_t mode = 0);
// A folder, opened only to be walked through and looked at (O_PATH).
Descriptor OpenFolder(FileOps& ops, int dirFd, const char* path);
struct stat StatOrFail(FileOps& ops, int fd);
FileIdentity IdentityOf(const struct stat& info);

// Whether a failed open with O_TMPFILE says that the file system, or the
// kernel, makes no unnamed files (rather than that this open failed).
bool NoUnnamedFiles(int error);

// The name under /proc of this process's descriptor fd: /proc/self/fd/N.
std::string ProcPath(int fd);
// That name, by which a library that opens files by name writes into an
// open file, an unnamed one among them; nothing where /proc does not name
// that very file.
std::optional<std::string> ProcName(FileOps& ops, int fd);

// Writes all of data, retrying short and interrupted writes. On a
// descriptor that does not block, waits up to timeoutMs for room.
void WriteAll(FileOps& ops, int fd, const char* data, std::size_t size, int timeoutMs);
// pread, retried where a signal interrupts it: -1 with errno on failure.
ssize_t ReadAt(FileOps& ops, int fd, void* into, std::size_t room, off_t at);

// Gives the file open as fd the owner and the group, or where the process
// may not give it away (only root may), the group alone where it may set
// that; a failure leaves them as they were.
void GiveOwner(FileOps& ops, int fd, uid_t owner, gid_t group);

// Whether the standard descriptor fd (0, 1 or 2) was closed when the
// program started, as OpenStandardDescriptors() found it.
bool StandardDescriptorWasClosed(int fd);

}  // namespace tablora
