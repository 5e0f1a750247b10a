// Interrupts while saves run, on every system: an interrupt that ends the
// program first removes what the saves alive have made (on POSIX systems
// signals, interruption_posix.cpp; on Windows console interrupts,
// interruption_windows.cpp).
#pragma once

namespace tablora {

// While one lives, the system's handlers are installed. They are the
// process's: the first guard alive installs them and the last one to go
// removes them, restoring what was there, whatever other guards live at
// the same time.
class InterruptGuard {
 public:
  InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard();
};

// Each system's: installs its handlers, and removes them again. Called by
// the guards, one at a time.
void InstallInterruptHandlers();
void RemoveInterruptHandlers();

}  // namespace tablora
