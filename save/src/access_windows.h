// Who may open a saved file on Windows: the security descriptor that a new
// file takes over from the file it replaces. (A file new in its folder
// keeps what Windows gives every new file there: the folder's inheritable
// entries.)
#pragma once

#include <string>

#include "handles_windows.h"

namespace tablora {

// Gives the file open as `file` (with READ_CONTROL and WRITE_DAC, and
// WRITE_OWNER where it was granted) the security descriptor that the file
// at path (a final path) has now: its DACL, entry for entry, protected from
// inheritance or not as it is; and its owner and its group where the
// process may set them (only a process that may restore files may give a
// file away), else the saver, who made the file, owns it. Nothing is taken
// from a volume that keeps no security (FAT), nor where the file is gone.
void TakeOverSecurity(FileOps& ops, HANDLE file, const std::wstring& path);

}  // namespace tablora
