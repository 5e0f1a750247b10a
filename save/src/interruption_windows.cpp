// Console interrupts while saves run, on Windows (interruption_windows.h).
#include "interruption_windows.h"

#include <algorithm>
#include <vector>

#include "handles_windows.h"

namespace tablora {
namespace {

std::mutex interruptLock;
// The temporary files of the saves alive, under interruptLock.
std::vector<HANDLE> temporaries;

bool installed = false;

BOOL WINAPI RemoveTemporaryFilesAndEnd(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  interruptLock.lock();  // never given back: the program ends
  for (const HANDLE file : temporaries) MarkForDeletion(SystemFileOps(), file, true);
  // Windows' own handling follows, which ends the program; the files go
  // with their handles.
  return FALSE;
}

}  // namespace

void InstallInterruptHandlers() {
  installed = SetConsoleCtrlHandler(RemoveTemporaryFilesAndEnd, TRUE) != FALSE;
}

void RemoveInterruptHandlers() {
  if (installed) SetConsoleCtrlHandler(RemoveTemporaryFilesAndEnd, FALSE);
}

std::mutex& InterruptLock() { return interruptLock; }

void RegisterTemporary(HANDLE file) { temporaries.push_back(file); }

void UnregisterTemporary(HANDLE file) {
  temporaries.erase(std::remove(temporaries.begin(), temporaries.end(), file), temporaries.end());
}

}  // namespace tablora
