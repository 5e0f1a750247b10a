// Windows' names of devices and pipes, as Windows itself tells them: the
// full path of a device's name is in the device namespace ("NUL" is
// "\\.\NUL", "COM1" "\\.\COM1"), as a pipe's is ("\\.\pipe\NAME"). A
// longer path there ("\\.\C:\folder\file") is a file system's.
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

#include "device_names.h"
#include "tablora/winsys.h"

namespace tablora {

bool NamesDeviceOrPipe(const std::string& name) {
  const std::optional<std::wstring> wide = winsys::Utf16IfValid(name);
  if (!wide || wide->empty()) return false;
  const std::optional<std::wstring> full = winsys::GrownPath([&wide](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(wide->c_str(), size, buffer, nullptr);
  });
  constexpr std::wstring_view deviceNamespace = L"\\\\.\\";
  if (!full || !full->starts_with(deviceNamespace)) return false;
  const std::wstring rest = full->substr(deviceNamespace.size());
  const std::size_t separator = rest.find(L'\\');
  if (separator == std::wstring::npos) return true;  // a device
  std::wstring first = rest.substr(0, separator);
  for (wchar_t& c : first) c = static_cast<wchar_t>(std::towupper(c));
  return first == L"PIPE";
}

}  // namespace tablora
