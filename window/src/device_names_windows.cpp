// Windows' names of devices and pipes, as Windows itself tells them: the
// full path of such a name is in the device namespace ("NUL" is
// "\\.\NUL"), which no file system's path is.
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
  return full && full->starts_with(L"\\\\.\\");
}

}  // namespace tablora
