#include "file_image.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "HDFlib.h"
#include "failure.h"

namespace hdflib {

namespace {

[[noreturn]] void FailReading(int errnum) {
  FailWithErrno(HDF_E_READ, "cannot read the file", errnum);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(fd_); }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// read(2), retried when a signal interrupts it.
ReadSome ReadsOf(int fd) {
  return [fd](std::uint8_t* into, std::size_t room) -> std::size_t {
    for (;;) {
      const ssize_t got = read(fd, into, room);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) FailReading(errno);
    }
  };
}

// Streams are opened without blocking (a FIFO without a writer would hang
// open) but read blocking. A FIFO is read as cat reads it: from its writer,
// however late it comes, to the end of the stream.
void MakeBlocking(int fd, const struct stat& status) {
  if (S_ISFIFO(status.st_mode)) {
    pollfd writerComes{fd, POLLIN, 0};
    while (poll(&writerComes, 1, -1) < 0)
      if (errno != EINTR) FailReading(errno);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) FailReading(errno);
}

}  // namespace

FileImage ReadFileImage(const char* path, bool regularOnly) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) FailWithErrno(HDF_E_OPEN, "cannot open the file", errno);
  const Descriptor file(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) FailReading(errno);
  if (regularOnly && !S_ISREG(status.st_mode)) throw Failure(HDF_E_NOT_REGULAR, kNotRegularText);
  if (S_ISDIR(status.st_mode)) FailWithErrno(HDF_E_OPEN, "cannot open the file", EISDIR);
  FileImage image;
  if (!S_ISREG(status.st_mode)) {
    MakeBlocking(fd, status);
    image = ReadStream(ReadsOf(fd));
  } else {
    image = ReadKnownSize(static_cast<std::uint64_t>(status.st_size), ReadsOf(fd));
  }
  image.identified = true;
  image.id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return image;
}

}  // namespace hdflib
