// What a signal that ends the program removes first, on POSIX systems: the
// names that saves and scratch folders register while they exist. Every
// registration is plain data, so that the handler may read it at any
// moment.
#pragma once

#include <signal.h>

#include <string>

namespace tablora {

// The registrations there may be at once: a save's temporary file, its
// scratch file, and a scratch folder with the files in it.
enum Removal { kTemporaryRemoval, kScratchRemoval, kScratchFolderRemoval, kRemovals };

// Registers the file `name` in the folder folderFd, or the folder `name`
// (folder true) with every file in it, which is open for reading as
// openFolderFd where that is known (-1 removes it only if it is empty).
// Replaces what was registered under `which`.
void ArmRemoval(Removal which, int folderFd, const std::string& name, int openFolderFd = -1,
                bool folder = false);
void DisarmRemoval(Removal which);

// While one lives, every signal whose default ends the program, and whose
// handling is not to ignore it, first removes what is registered and then
// does what it did before; a file size limit fails a write (EFBIG) instead
// of ending the program. Guards may nest: the outermost installs the
// handler and restores what was there.
class InterruptGuard {
 public:
  InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard();
};

// Removes the folder `name` in parentFd, open as fd, with every file in it
// (a folder of scratch files holds files only), through system calls
// alone: a signal handler may call it.
void RemoveFolderAndFiles(int parentFd, const char* name, int fd);

// Ignores a signal while it lives.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signalNumber);
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  ~IgnoredSignal();

 private:
  const int signal_;
  struct sigaction previous_ {};
};

// Whether the standard descriptor fd (0, 1 or 2) was closed when the
// program started, as OpenStandardDescriptors() found it.
bool StandardDescriptorWasClosed(int fd);

}  // namespace tablora
