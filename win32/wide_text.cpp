/*
 * Converts text with two Windows calls each way: the first counts the units needed, the second
 * fills a string of that size.
 */
#include "wide_text.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>
#include <stdexcept>

namespace tablora::win32 {

namespace {

int LengthOf(std::size_t size) {
  // Windows takes the length as an int, where -1 would mean text that ends at a zero.
  if (size > std::size_t(INT_MAX)) throw std::length_error("The text is too long");
  return int(size);
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  // Windows fails on a length of 0, so empty text returns early.
  if (utf8.empty()) return {};
  const int length = LengthOf(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring utf16(std::size_t(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, utf16.data(), size);
  return utf16;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int length = LengthOf(utf16.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0,
                                       nullptr, nullptr);
  // The explicit length keeps a terminating zero out of the count.
  std::string utf8(std::size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data(), size, nullptr,
                      nullptr);
  return utf8;
}

}  // namespace tablora::win32
