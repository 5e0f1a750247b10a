// The scratch folder on POSIX systems: made in $TMPDIR or /tmp with a
// random name and mode 0700, held open, registered with the signal handler
// so that an interrupt removes it with its files.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "interruption.h"
#include "tablora/scratch_folder.h"

namespace tablora {
namespace {

constexpr int kNameAttempts = 100;

// $TMPDIR when it names a folder from the root, else /tmp.
std::string TemporaryFolderName() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

std::string RandomName() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string name = "tablora.";
  for (int i = 0; i < 6; ++i) name.push_back(kChars[pick(generator)]);
  return name;
}

}  // namespace

struct ScratchFolder::Held {
  std::string parent;
  int parentFd = -1;
  int fd = -1;  // the folder, open for reading
  std::string name;
  std::string path;
  std::optional<InterruptGuard> guard;

  ~Held() {
    if (fd >= 0) {
      RemoveFolderAndFiles(parentFd, name.c_str(), fd);
      DisarmRemoval(kScratchFolderRemoval);
      close(fd);
    }
    if (parentFd >= 0) close(parentFd);
  }
};

ScratchFolder::ScratchFolder() : held_(std::make_unique<Held>()) {
  Held& held = *held_;
  held.parent = TemporaryFolderName();
  held.parentFd = open(held.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held.parentFd < 0) Fail(errno);
  held.guard.emplace();
  for (int attempt = 0;; ++attempt) {
    std::string name = RandomName();
    // Signals wait while the folder is made and registered: none can come
    // between, to leave it behind, or to remove a folder of that name that
    // is someone else's.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const bool made = mkdirat(held.parentFd, name.c_str(), 0700) == 0;
    const int error = errno;
    if (made) ArmRemoval(kScratchFolderRemoval, held.parentFd, name, -1, true);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (made) {
      held.name = std::move(name);
      break;
    }
    if (error != EEXIST || attempt + 1 == kNameAttempts) Fail(error);
  }
  held.fd =
      openat(held.parentFd, held.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (held.fd < 0) {
    const int error = errno;
    unlinkat(held.parentFd, held.name.c_str(), AT_REMOVEDIR);
    DisarmRemoval(kScratchFolderRemoval);
    Fail(error);
  }
  ArmRemoval(kScratchFolderRemoval, held.parentFd, held.name, held.fd, true);
  // 0700 whatever the umask left; the folder is new, and its owner is this
  // process's user.
  if (fchmod(held.fd, 0700) != 0) Fail(errno);
  held.path = "/proc/self/fd/" + std::to_string(held.fd);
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
  if (fd < 0) Fail(errno);
  close(fd);
  return held_->path + "/" + name;
}

}  // namespace tablora
