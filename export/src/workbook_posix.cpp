// The workbook's system calls on POSIX systems.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "workbook_system.h"

namespace tablora {

const int kWorkbookInOutError = EIO;
const int kWorkbookNoMemory = ENOMEM;

// The C library's stderr is, for the while, a stream that discards what it
// is given. That takes no descriptor, so it holds when none is left, and
// leaves descriptor 2 as it is for the rest of the program.
struct QuietStandardError::Saved {
  std::FILE* stream = nullptr;
  std::FILE* quiet = nullptr;
};

QuietStandardError::QuietStandardError() {
  cookie_io_functions_t discard{};
  discard.write = [](void*, const char*, std::size_t size) -> ssize_t {
    return static_cast<ssize_t>(size);
  };
  std::FILE* quiet = fopencookie(nullptr, "w", discard);
  if (quiet == nullptr) return;
  saved_ = std::make_unique<Saved>(Saved{stderr, quiet});
  stderr = quiet;
}

QuietStandardError::~QuietStandardError() {
  if (!saved_) return;
  stderr = saved_->stream;
  std::fclose(saved_->quiet);
}

// $TMPDIR, else /tmp, as tmpfileplus chooses (its last resort, the working
// folder, aside).
std::string WorkbookScratchFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

int WorkbookCauseOf(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC: case EDQUOT: case EFBIG: case EMFILE: case ENFILE:
    case ENOMEM: case EIO: case EROFS: case EACCES: case EPERM:
      return errorNumber;
    default:
      return 0;
  }
}

int LikelyWorkbookCause(std::uint64_t bytes) {
  // The workbook's file, the sheet's scratch file and one for each part.
  int fds[3];
  int open = 0;
  int cause = 0;
  for (int& fd : fds) {
    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      cause = errno;
      break;
    }
    ++open;
  }
  for (int i = 0; i < open; ++i) close(fds[i]);
  if (cause == EMFILE || cause == ENFILE) return cause;
  struct statvfs space {};
  if (statvfs(WorkbookScratchFolder().c_str(), &space) == 0 &&
      std::uint64_t{space.f_bavail} * space.f_frsize < bytes)
    return ENOSPC;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < bytes)
    return EFBIG;
  return 0;
}

unzFile OpenZipToRead(const std::string& path) { return unzOpen64(path.c_str()); }

}  // namespace tablora
