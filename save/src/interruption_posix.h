// What a signal that ends the program removes first, on POSIX systems: the
// names that saves register while they exist, each in
// a slot of its own in one registry for the whole process. Every slot is
// plain data, so that the handler may read it at any moment, in any
// thread. While an InterruptGuard lives, every signal whose default ends
// the program, and whose action is still the default, first removes what
// is registered and then ends the program as it would have; a file size
// limit fails a write (EFBIG) instead of ending the program. A host
// program's own handlers, and the signals it ignores, are left as they are.
#pragma once

#include <signal.h>

#include <atomic>
#include <string>

#include "interruption.h"

namespace tablora {

// One name that a signal removes: a slot of the registry, taken when this
// is made and given back when it goes out of scope. Raises EInOutError when
// every slot is taken, before anything is made that a signal would leave.
class RegisteredRemoval {
 public:
  RegisteredRemoval();
  RegisteredRemoval(const RegisteredRemoval&) = delete;
  RegisteredRemoval& operator=(const RegisteredRemoval&) = delete;
  ~RegisteredRemoval();

  // Registers the file `name` in the folder folderFd, in place of what this
  // registered before. A name is armed while
  // signals are held for it (HeldSignals of this) from before it is made:
  // no signal can come between to leave it behind, in this thread or in
  // any other.
  void Arm(int folderFd, const std::string& name);
  // The name is no longer removed by a signal.
  void Disarm();

 private:
  friend class HeldSignals;
  int slot_ = -1;
};

// Holds back every signal of this thread while it lives: they arrive once
// it is gone. Made for a registration, it also has a signal that another
// thread handles meanwhile wait until the name is armed (or not made), so
// that it is removed wherever the signal lands; between the two, nothing
// may wait for another thread (no allocation either).
class HeldSignals {
 public:
  HeldSignals();
  explicit HeldSignals(RegisteredRemoval& removal);
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals();

 private:
  sigset_t previous_;
  std::atomic<int>* making_ = nullptr;
  int before_ = 0;
};

// Ignores a signal while it lives, for the process: the first one alive
// ignores it, the last one to go gives back what was there, whatever
// order they end in. Only a signal whose action is the default (or the
// handler that stands for it while saves live) is ignored; a host
// program's own handler stays, and a write then fails all the same.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signalNumber);
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  ~IgnoredSignal();

 private:
  const int signal_;
};

}  // namespace tablora
