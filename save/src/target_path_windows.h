// Finding the target of a save on Windows: a device that Windows names in
// every folder or in its device namespace, written through; otherwise a
// full path whose links are resolved as Windows opens it, in a folder held
// open for the whole save.
#pragma once

#include <optional>
#include <string>

#include "handles_windows.h"

namespace tablora {

// The device that the last name of path names, in capitals ("NUL"), if it
// is one of the names that Windows gives its devices in every folder:
// "NUL", "CON", "COM1", ... also with an extension ("nul.csv"), trailing
// spaces or a trailing colon ("NUL:", "aux:"); empty otherwise.
std::wstring DosDeviceOf(const std::wstring& path);

// Devices ("NUL", "CON", "\\.\pipe\name") cannot be replaced by renaming:
// they are opened and written. Nothing, having opened nothing, when the
// name turns out to stand for a file on a disk, existing or not.
std::optional<Handle> OpenDevice(FileOps& ops, const std::wstring& path);

// The target of a save: a full path, and what is there now.
struct TargetInfo {
  std::wstring path;  // links resolved, when the file exists
  std::optional<BY_HANDLE_FILE_INFORMATION> existing;
};

// Opens nothing for writing: only looks at what the path names now. A
// folder is refused.
TargetInfo FindTarget(FileOps& ops, const std::wstring& wide);

// Opens the target's folder and holds it, shared for reading and writing
// but not for deleting: no other program can move it or put another folder
// in its place while the handle lives. The target's path becomes the held
// folder's final path and its name in it, which `name` receives.
Handle HoldFolder(FileOps& ops, TargetInfo& target, std::wstring& name);

}  // namespace tablora
