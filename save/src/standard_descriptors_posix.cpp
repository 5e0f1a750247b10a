// The standard descriptors 0, 1 and 2: kept open, and remembered closed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "descriptors_posix.h"
#include "tablora/save_file.h"

namespace tablora {
namespace {

bool closedAtStart[3];

}  // namespace

void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    // The lowest free descriptor: fd itself, those below it being open.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool StandardDescriptorWasClosed(int fd) {
  return fd >= STDIN_FILENO && fd <= STDERR_FILENO && closedAtStart[fd];
}

}  // namespace tablora
