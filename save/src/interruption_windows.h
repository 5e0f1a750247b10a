// Console interrupts while saves run, on Windows: Ctrl+C, Ctrl+Break and
// closing the console. A temporary file is marked for deletion from the
// moment it is made until it is renamed over its target, so Windows
// removes it however the program ends; what an interrupt must not do is
// come between taking that mark off and the rename. One lock keeps them
// apart, for the whole process: the handler takes it and never gives it
// back, so that no save goes on while the program ends, and marks every
// registered temporary file for deletion again. The handler is installed
// while an InterruptGuard lives.
#pragma once

#include <mutex>

#include "interruption.h"
#include "tablora/winsys.h"

namespace tablora {

// The lock that the handler takes: the temporary files are made, marked,
// registered, unmarked, renamed and unregistered under it.
std::mutex& InterruptLock();

// Registers or unregisters a temporary file's handle; under InterruptLock().
void RegisterTemporary(HANDLE file);
void UnregisterTemporary(HANDLE file);

}  // namespace tablora
