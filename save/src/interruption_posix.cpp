// The signal handler that removes what saves and scratch folders leave
// while they run, and the registry it reads.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

#include "interruption_posix.h"
#include "tablora/save_file.h"

namespace tablora {
namespace {

// How many names may be registered at once: a save registers its
// temporary file and its scratch file, a scratch folder itself.
constexpr int kSlots = 64;

// What the handler needs to remove one registered name: plain data, filled
// in before the slot is armed. A slot is free, taken by a registration, or
// armed: only an armed one is read by the handler.
enum SlotState : int { kFree, kTaken, kArmed };
struct Slot {
  std::atomic<int> state{kFree};
  int folderFd = -1;
  int openFolderFd = -1;  // a folder to empty first, open for reading
  bool folder = false;
  char name[NAME_MAX + 1] = {};
};
Slot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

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

// The handling that the handlers replaced, restored when they go.
struct sigaction previousActions[NSIG];
bool installed[NSIG];

extern "C" void RemoveRegisteredAndEnd(int signalNumber) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    int armed = kArmed;
    if (!slot.state.compare_exchange_strong(armed, kTaken)) continue;
    if (slot.folder) {
      RemoveFolderAndFiles(slot.folderFd, slot.name, slot.openFolderFd);
    } else {
      unlinkat(slot.folderFd, slot.name, 0);
    }
  }
  // Then the signal does what it did before: it is raised again under its
  // earlier handling, and arrives once this handler returns.
  sigaction(signalNumber, &previousActions[signalNumber], nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

RegisteredRemoval::RegisteredRemoval() {
  for (int i = 0; i < kSlots && slot_ < 0; ++i) {
    int free = kFree;
    if (slots[i].state.compare_exchange_strong(free, kTaken)) slot_ = i;
  }
  if (slot_ < 0) throw EInOutError(InOutErrc::kTooManySaves);
}

RegisteredRemoval::~RegisteredRemoval() { slots[slot_].state.store(kFree); }

void RegisteredRemoval::Arm(int folderFd, const std::string& name, int openFolderFd, bool folder) {
  Slot& slot = slots[slot_];
  slot.state.store(kTaken);
  slot.folderFd = folderFd;
  slot.openFolderFd = openFolderFd;
  slot.folder = folder;
  const std::size_t length = std::min(name.size(), sizeof slot.name - 1);
  std::memcpy(slot.name, name.data(), length);
  slot.name[length] = '\0';
  slot.state.store(kArmed);
}

void RegisteredRemoval::Disarm() { slots[slot_].state.store(kTaken); }

HeldSignals::HeldSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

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
// SIGXFSZ ignored while the handlers are installed.
struct sigaction previousFileSizeAction;
}  // namespace

void InstallInterruptHandlers() {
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

void RemoveInterruptHandlers() {
  sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    if (installed[signalNumber]) sigaction(signalNumber, &previousActions[signalNumber], nullptr);
}

}  // namespace tablora
