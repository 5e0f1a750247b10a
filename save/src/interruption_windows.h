// Console interrupts while saves run, on Windows: Ctrl+C, Ctrl+Break and
// closing the console. A temporary file is marked for deletion from the
// moment it is made until it is renamed over its target, so Windows
// removes it however the program ends; what an interrupt must not do is
// come between taking that mark off and the rename. One lock keeps them
// apart, for the whole process: the handler takes it and never gives it
// back, so that no save goes on while the program ends, and marks every
// registered temporary file for deletion again. (A scratch file needs
// nothing: it goes with its handle.)
#pragma once

#include <mutex>

#include "tablora/winsys.h"

namespace tablora {

// While one lives, the handler is installed: the first guard of the
// process installs it, and the last one to go removes it.
class InterruptGuard {
 public:
  InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard();
};

// The lock that the handler takes: the temporary files are made, marked,
// registered, unmarked, renamed and unregistered under it.
std::mutex& InterruptLock();

// Registers or unregisters a temporary file's handle; under InterruptLock().
void RegisterTemporary(HANDLE file);
void UnregisterTemporary(HANDLE file);

}  // namespace tablora
