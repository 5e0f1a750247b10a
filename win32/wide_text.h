// Text between Tablora, which holds it in UTF-8, and Windows, whose wide
// calls take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace tablora::win32 {

// Invalid sequences become U+FFFD, the replacement character.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace tablora::win32
