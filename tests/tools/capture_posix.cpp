// Captures in memory: a memfd.
#include <sys/mman.h>
#include <unistd.h>

#include "capture.h"

namespace tablora::test {

Capture::Capture() : fd_(::memfd_create("capture", MFD_CLOEXEC)) {}

Capture::~Capture() { ::close(fd_); }

std::string Capture::Text() const {
  // Seeking to the end gives the size and leaves the offset where the next write belongs; pread
  // does not move it. A descriptor of -1 fails here.
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0) return "<unreadable>";
  std::string text(static_cast<std::size_t>(size), '\0');
  if (::pread(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    return "<unreadable>";
  return text;
}

}  // namespace tablora::test
