#include "file_image.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "HDFlib.h"
#include "failure.h"

namespace hdflib {

namespace {

constexpr std::size_t kMaxSize = HDF_MAX_FILE_SIZE;

[[noreturn]] void FailTooLarge() { throw Failure(HDF_E_TOO_LARGE, kTooLargeText); }

[[noreturn]] void FailReading(int errnum) { FailWithErrno(HDF_E_READ, "cannot read the file", errnum); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Moves the image into a region twice as large (at most one byte over the
// limit, which is enough to notice a file that is too large).
void Grow(FileImage& image) {
  LowRegion larger(std::min(2 * image.region.length(), kMaxSize + 1));
  std::memcpy(larger.data(), image.region.data(), image.size);
  image.region = std::move(larger);
}

// Reads until the end of the file into image, grown as needed.
void ReadAll(int fd, FileImage& image) {
  for (;;) {
    if (image.size == image.region.length()) Grow(image);
    const ssize_t got = read(fd, image.region.data() + image.size, image.region.length() - image.size);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailReading(errno);
    }
    if (got == 0) return;
    image.size += static_cast<std::size_t>(got);
    if (image.size > kMaxSize) FailTooLarge();
  }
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

// A stream's size is not known in advance: it is read into a region as
// large as the limit allows, of which only the pages that the stream
// fills take memory, and the rest is given back at its end.
FileImage ReadStream(int fd) {
  FileImage image{LowRegion(kMaxSize + 1), 0};
  ReadAll(fd, image);
  image.region.ShrinkTo(image.size);
  return image;
}

}  // namespace

FileImage ReadFileImage(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) FailWithErrno(HDF_E_OPEN, "cannot open the file", errno);
  const Descriptor file(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) FailReading(errno);
  if (S_ISDIR(status.st_mode)) FailWithErrno(HDF_E_OPEN, "cannot open the file", EISDIR);
  if (!S_ISREG(status.st_mode)) {
    MakeBlocking(fd, status);
    return ReadStream(fd);
  }
  if (static_cast<std::uint64_t>(status.st_size) > kMaxSize) FailTooLarge();
  // One byte more than the file has, so that a file growing meanwhile is noticed.
  FileImage image{LowRegion(static_cast<std::size_t>(status.st_size) + 1), 0};
  ReadAll(fd, image);
  return image;
}

}  // namespace hdflib
