/*
 * Fetches the system's message in UTF-16, trims its tail and converts the rest to UTF-8; a code
 * without a message ends as an empty string.
 */
#include "system_text.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace hdftest {

std::string SystemText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
                     nullptr);
  // The system allocated the buffer, so the text is copied out before LocalFree; a null buffer
  // after a failure gives an empty text.
  std::wstring text(buffer != nullptr ? buffer : L"", buffer != nullptr ? length : 0);
  LocalFree(buffer);
  while (!text.empty() && std::wstring(L"\r\n .").find(text.back()) != std::wstring::npos) text.pop_back();
  // One UTF-16 unit becomes at most three UTF-8 bytes and a surrogate pair four, so three per unit
  // suffice; resize then cuts to the count written.
  std::string utf8(text.size() * 3, '\0');
  utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                           utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                                           nullptr)));
  return utf8;
}

}  // namespace hdftest
