// The signal handler that removes what saves and scratch folders leave
// while they run, and the registry it reads.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "interruption.h"

namespace tablora {
namespace {

// What the handler needs to remove one registered name: plain data, filled
// in before the registration is armed.
struct PendingRemoval {
  volatile sig_atomic_t armed = 0;
  int folderFd = -1;
  int openFolderFd = -1;  // a folder to empty first, open for reading
  bool folder = false;
  char name[NAME_MAX + 1] = {};
};
PendingRemoval pendingRemovals[kRemovals];

// Removes every name in the folder open as fd, with the system's calls
// alone: the handler may run at any moment, even inside malloc. The
// folder holds files only (libraries' scratch files).
void EmptyFolder(int fd) {
  alignas(8) char entries[4096];
  for (int pass = 0; pass < 8; ++pass) {
    bool removed = false;
    lseek(fd, 0, SEEK_SET);
    for (;;) {
      const long length = syscall(SYS_getdents64, fd, entries, sizeof entries);
      if (length <= 0) break;
      for (long at = 0; at < length;) {
        // struct linux_dirent64: inode, offset, record length, type, name.
        unsigned short size = 0;
        std::memcpy(&size, entries + at + 16, sizeof size);
        const char* name = entries + at + 19;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
            unlinkat(fd, name, 0) == 0)
          removed = true;
        at += size;
      }
    }
    if (!removed) return;
  }
}

// Whether a signal ends the program by default: while a guard lives, each
// of them first removes what is registered. SIGKILL and SIGSTOP cannot be
// caught; SIGXFSZ is ignored (a size limit fails the write).
bool EndsTheProgram(int signalNumber) {
  switch (signalNumber) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
    case SIGSYS:
      return true;
    default:
      return signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX;
  }
}

struct sigaction previousActions[NSIG];
bool installed[NSIG];
int guards = 0;  // the guards alive

extern "C" void RemoveRegisteredAndEnd(int signalNumber) {
  const int savedErrno = errno;
  for (PendingRemoval& pending : pendingRemovals) {
    if (!pending.armed) continue;
    if (pending.folder) {
      RemoveFolderAndFiles(pending.folderFd, pending.name, pending.openFolderFd);
    } else {
      unlinkat(pending.folderFd, pending.name, 0);
    }
    pending.armed = 0;
  }
  // Then the signal does what it did before: it is raised again under its
  // earlier handling, and arrives once this handler returns.
  sigaction(signalNumber, &previousActions[signalNumber], nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

void ArmRemoval(Removal which, int folderFd, const std::string& name, int openFolderFd,
                bool folder) {
  PendingRemoval& pending = pendingRemovals[which];
  pending.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pending.folderFd = folderFd;
  pending.openFolderFd = openFolderFd;
  pending.folder = folder;
  const std::size_t length = std::min(name.size(), sizeof pending.name - 1);
  std::memcpy(pending.name, name.data(), length);
  pending.name[length] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pending.armed = 1;
}

void DisarmRemoval(Removal which) {
  pendingRemovals[which].armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RemoveFolderAndFiles(int parentFd, const char* name, int fd) {
  if (fd >= 0) EmptyFolder(fd);
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

IgnoredSignal::IgnoredSignal(int signalNumber) : signal_(signalNumber) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_, &ignore, &previous_);
}

IgnoredSignal::~IgnoredSignal() { sigaction(signal_, &previous_, nullptr); }

namespace {
// SIGXFSZ ignored while the outermost guard lives.
struct sigaction previousFileSizeAction;
}  // namespace

InterruptGuard::InterruptGuard() {
  if (guards++ > 0) return;
  struct sigaction action {};
  action.sa_handler = RemoveRegisteredAndEnd;
  sigfillset(&action.sa_mask);  // one handler at a time
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    installed[signalNumber] = false;
    if (!EndsTheProgram(signalNumber)) continue;
    if (sigaction(signalNumber, nullptr, &previousActions[signalNumber]) != 0) continue;
    installed[signalNumber] = previousActions[signalNumber].sa_handler != SIG_IGN;
    if (installed[signalNumber]) sigaction(signalNumber, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previousFileSizeAction);
}

InterruptGuard::~InterruptGuard() {
  if (--guards > 0) return;
  sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    if (installed[signalNumber]) sigaction(signalNumber, &previousActions[signalNumber], nullptr);
}

}  // namespace tablora
