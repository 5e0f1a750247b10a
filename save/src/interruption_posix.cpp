// The signal handler that removes what saves leave while they run, and the registry it reads.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include "interruption_posix.h"
#include "tablora/save_file.h"

namespace tablora {
namespace {

// How many names may be registered at once: a save registers its
// temporary file.
constexpr int kSlots = 64;

// What the handler needs to remove one registered name: plain data, filled
// in before the slot is armed. A slot is free, taken by a registration,
// making (a thread that holds its own signals is making its name, which
// the handler of another thread waits for), or armed: only an armed one is
// read by the handler.
enum SlotState : int { kFree, kTaken, kMaking, kArmed };
struct Slot {
  std::atomic<int> state{kFree};
  int folderFd = -1;
  char name[NAME_MAX + 1] = {};
};
Slot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

// Whether a signal ends the program by default: while a guard lives, each
// of them whose action is still the default first removes what is
// registered. SIGKILL and SIGSTOP cannot be caught; SIGXFSZ is ignored (a
// size limit fails the write).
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

// The signals whose default action the handler replaced, given back when
// the handlers go.
bool installed[NSIG];

// How long the handler waits for another thread to finish making a name,
// in steps of a millisecond: a thread stopped for good must not keep the
// program from ending.
constexpr int kMakingWaitSteps = 5000;

// Takes the slot's name for removal once it is armed, after waiting for a
// name that another thread is making; false if there is none to remove.
bool TakeArmed(Slot& slot) {
  const struct timespec step { 0, 1000000 };
  for (int waited = 0;; ++waited) {
    int state = slot.state.load();
    if (state == kMaking && waited < kMakingWaitSteps) {
      nanosleep(&step, nullptr);
      continue;
    }
    return state == kArmed && slot.state.compare_exchange_strong(state, kTaken);
  }
}

extern "C" void RemoveRegisteredAndEnd(int signalNumber) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    if (!TakeArmed(slot)) continue;
    unlinkat(slot.folderFd, slot.name, 0);
  }
  // Then the signal does what it does by default: it is raised again, and
  // arrives once this handler returns.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signalNumber, &byDefault, nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

// Whether the action of a signal is the one given.
bool ActionIs(int signalNumber, void (*handler)(int)) {
  struct sigaction current {};
  return sigaction(signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == handler;
}

// Sets the action of a signal to handler if it is expected, the one that
// the caller knows: a host program's own handling is left as it is.
// True if it was set.
bool ReplaceAction(int signalNumber, void (*expected)(int), void (*handler)(int)) {
  if (!ActionIs(signalNumber, expected)) return false;
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // one handler at a time
  return sigaction(signalNumber, &action, nullptr) == 0;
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

void RegisteredRemoval::Arm(int folderFd, const std::string& name) {
  Slot& slot = slots[slot_];
  // Unless a HeldSignals made it making, the handler skips it meanwhile.
  if (slot.state.load() != kMaking) slot.state.store(kTaken);
  slot.folderFd = folderFd;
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

HeldSignals::HeldSignals(RegisteredRemoval& removal) : HeldSignals() {
  std::atomic<int>& state = slots[removal.slot_].state;
  making_ = &state;
  before_ = state.exchange(kMaking);
}

HeldSignals::~HeldSignals() {
  // A name that was not made leaves the slot as it was.
  if (making_ != nullptr) {
    int making = kMaking;
    making_->compare_exchange_strong(making, before_);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

namespace {

// Signals ignored for the process while any IgnoredSignal of theirs lives,
// under ignoredLock.
std::mutex ignoredLock;
int ignoring[NSIG];
bool ignoredByUs[NSIG];

}  // namespace

IgnoredSignal::IgnoredSignal(int signalNumber) : signal_(signalNumber) {
  const std::lock_guard<std::mutex> lock(ignoredLock);
  if (ignoring[signal_]++ != 0) return;
  // Its default, or the handler that stands for it while saves live.
  ignoredByUs[signal_] = ReplaceAction(signal_, SIG_DFL, SIG_IGN) ||
                         ReplaceAction(signal_, RemoveRegisteredAndEnd, SIG_IGN);
}

IgnoredSignal::~IgnoredSignal() {
  const std::lock_guard<std::mutex> lock(ignoredLock);
  if (--ignoring[signal_] != 0 || !ignoredByUs[signal_]) return;
  // Back to the handler that removes names if the guards' are still
  // installed, to the default otherwise.
  ReplaceAction(signal_, SIG_IGN, installed[signal_] ? RemoveRegisteredAndEnd : SIG_DFL);
}

// Only what has the default action is changed, and given back only if it
// is still what was set: a host program's handlers, installed before or
// meanwhile, stay.
void InstallInterruptHandlers() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    installed[signalNumber] = EndsTheProgram(signalNumber) &&
                              ReplaceAction(signalNumber, SIG_DFL, RemoveRegisteredAndEnd);
  installed[SIGXFSZ] = ReplaceAction(SIGXFSZ, SIG_DFL, SIG_IGN);
}

void RemoveInterruptHandlers() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (!installed[signalNumber]) continue;
    installed[signalNumber] = false;
    ReplaceAction(signalNumber, signalNumber == SIGXFSZ ? SIG_IGN : RemoveRegisteredAndEnd,
                  SIG_DFL);
  }
}

}  // namespace tablora
