// Windows' own words for its error codes.
#include "tablora/winsys.h"

namespace tablora::winsys {

// Lets Windows allocate the message, copies and frees it, then trims the UTF-16 copy before
// converting it.
std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  // When the call fails, buffer stays null, so an empty text goes on to the fallback.
  std::wstring text(buffer != nullptr ? buffer : L"", buffer != nullptr ? length : 0);
  LocalFree(buffer);
  // For example, "Access is denied.\r\n" loses \n, \r, then the full stop.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  if (text.empty()) return kUnknownErrorText;
  return Utf8(text);
}

}  // namespace tablora::winsys
