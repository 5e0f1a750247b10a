// Windows' names of devices and pipes, as Windows itself tells them: the
// full path of a device's name is in the device namespace ("NUL" is
// "\\.\NUL", "COM1" "\\.\COM1"), as a pipe's is ("\\.\pipe\NAME"). A
// longer path there ("\\.\C:\folder\file") is a file system's.
#include <optional>
#include <string>

#include "device_names.h"
#include "tablora/winsys.h"

namespace tablora {

bool NamesDeviceOrPipe(const std::string& name) {
  const std::optional<std::wstring> wide = winsys::Utf16IfValid(name);
  if (!wide || wide->empty()) return false;
  const std::optional<std::wstring> full = winsys::GrownPath([&wide](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(wide->c_str(), size, buffer, nullptr);
  });
  return full && winsys::NamesDeviceOrPipeInNamespace(*full);
}

}  // namespace tablora
