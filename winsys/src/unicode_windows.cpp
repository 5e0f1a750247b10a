// UTF-8 and UTF-16, each way, with Windows' own conversions.
#include <climits>
#include <stdexcept>

#include "tablora/winsys.h"

namespace tablora::winsys {
namespace {

int LengthOf(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("The text is too long");
  return static_cast<int>(size);
}

// MultiByteToWideChar from UTF-8 with flags; nothing when it fails.
std::optional<std::wstring> ToUtf16(std::string_view utf8, DWORD flags) {
  if (utf8.empty()) return std::wstring();
  const int length = LengthOf(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring utf16(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, utf16.data(), size) != size)
    return std::nullopt;
  return utf16;
}

// WideCharToMultiByte to UTF-8 with flags; nothing when it fails.
std::optional<std::string> ToUtf8(std::wstring_view utf16, DWORD flags) {
  if (utf16.empty()) return std::string();
  const int length = LengthOf(utf16.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, flags, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, flags, utf16.data(), length, utf8.data(), size, nullptr,
                          nullptr) != size)
    return std::nullopt;
  return utf8;
}

}  // namespace

// Without MB_ERR_INVALID_CHARS or WC_ERR_INVALID_CHARS, Windows puts
// U+FFFD in place and fails only for want of memory.
std::wstring Utf16(std::string_view utf8) { return ToUtf16(utf8, 0).value_or(std::wstring()); }

std::string Utf8(std::wstring_view utf16) { return ToUtf8(utf16, 0).value_or(std::string()); }

std::optional<std::wstring> Utf16IfValid(std::string_view utf8) {
  return ToUtf16(utf8, MB_ERR_INVALID_CHARS);
}

std::optional<std::string> Utf8IfValid(std::wstring_view utf16) {
  return ToUtf8(utf16, WC_ERR_INVALID_CHARS);
}

}  // namespace tablora::winsys
