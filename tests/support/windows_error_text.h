// Windows' own words for its error codes, as messages that pass them on
// give them. Windows only.
#pragma once

#include <string>

namespace tablora::test {

// FormatMessageW's text for a GetLastError code, in UTF-8, without the
// final full stop and line end.
std::string WindowsErrorText(unsigned long code);

}  // namespace tablora::test
