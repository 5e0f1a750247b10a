// Names that stand for a device or a pipe by a name of the system's own.
#pragma once

#include <string>

namespace tablora {

// Whether name stands for a device or a pipe by a name that the system
// gives it and no file system holds: on Windows "NUL", "CON", "COM1", ...
// in every folder, and the names of its device namespace, "\\.\NUL",
// "\\.\pipe\NAME", ... Nothing is opened. Elsewhere a device or a pipe
// has a file's name, which the file system tells.
bool NamesDeviceOrPipe(const std::string& name);

}  // namespace tablora
