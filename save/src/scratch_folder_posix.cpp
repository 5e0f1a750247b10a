// The scratch folder on POSIX systems: made in $TMPDIR or /tmp with a
// random name and mode 0700, held open, registered with the signal handler
// so that an interrupt removes it with its files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "descriptors_posix.h"
#include "interruption_posix.h"
#include "save_system.h"
#include "tablora/scratch_folder.h"

namespace tablora {

struct ScratchFolder::Held {
  std::string parent;
  int parentFd = -1;
  int fd = -1;  // the folder, open for reading
  std::string name;
  std::string path;
  std::optional<InterruptGuard> guard;
  RegisteredRemoval removal;

  ~Held() {
    if (fd >= 0) {
      RemoveFolderAndFiles(parentFd, name.c_str(), fd);
      removal.Disarm();
      close(fd);
    }
    if (parentFd >= 0) close(parentFd);
  }
};

ScratchFolder::ScratchFolder() : held_(std::make_unique<Held>()) {
  Held& held = *held_;
  held.parent = ScratchParentName();
  held.parentFd = open(held.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held.parentFd < 0) Fail(SystemError(errno));
  held.guard.emplace();
  for (int attempt = 0;; ++attempt) {
    // "tablora." and six random letters and digits, as mkdtemp makes.
    std::string name = TemporaryNameFor("tablora").substr(1);
    // Signals wait while the folder is made and registered: none can come
    // between, to leave it behind, or to remove a folder of that name that
    // is someone else's.
    bool made = false;
    int error = 0;
    {
      const HeldSignals signalsHeld;
      made = mkdirat(held.parentFd, name.c_str(), 0700) == 0;
      error = errno;
      if (made) held.removal.Arm(held.parentFd, name, -1, true);
    }
    if (made) {
      held.name = std::move(name);
      break;
    }
    if (error != EEXIST || attempt + 1 == kTemporaryNameAttempts) Fail(SystemError(error));
  }
  held.fd =
      openat(held.parentFd, held.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (held.fd < 0) {
    const int error = errno;
    unlinkat(held.parentFd, held.name.c_str(), AT_REMOVEDIR);
    held.removal.Disarm();
    Fail(SystemError(error));
  }
  held.removal.Arm(held.parentFd, held.name, held.fd, true);
  // 0700 whatever the umask left; the folder is new, and its owner is this
  // process's user.
  if (fchmod(held.fd, 0700) != 0) Fail(SystemError(errno));
  held.path = ProcPath(held.fd);
  struct stat byProc {};
  struct stat own {};
  if (stat(held.path.c_str(), &byProc) != 0 || fstat(held.fd, &own) != 0 ||
      byProc.st_ino != own.st_ino || byProc.st_dev != own.st_dev)
    held.path = held.parent + "/" + held.name;  // no /proc
}

ScratchFolder::~ScratchFolder() = default;

const std::string& ScratchFolder::Path() const { return held_->path; }
const std::string& ScratchFolder::Parent() const { return held_->parent; }

std::string ScratchFolder::NewFile(const std::string& name) {
  const int fd =
      openat(held_->fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Fail(SystemError(errno));
  close(fd);
  return held_->path + "/" + name;
}

}  // namespace tablora
