// The guards of interrupts, counted for the whole process (interruption.h).
#include "interruption.h"

#include <mutex>

namespace tablora {
namespace {

std::mutex guardsLock;
int guards = 0;  // alive in the whole process, under guardsLock

}  // namespace

InterruptGuard::InterruptGuard() {
  const std::lock_guard<std::mutex> lock(guardsLock);
  if (guards++ == 0) InstallInterruptHandlers();
}

InterruptGuard::~InterruptGuard() {
  const std::lock_guard<std::mutex> lock(guardsLock);
  if (--guards == 0) RemoveInterruptHandlers();
}

}  // namespace tablora
