// The system's own words for failures to open a file, as messages that
// pass them on give them.
#pragma once

#include <string>

namespace tablora::test {

// For a file that does not exist.
std::string NoSuchFileText();
// For a name that the system does not take as a file name at all (control
// characters). POSIX takes any name: there it is NoSuchFileText().
std::string InvalidNameText();

// Windows' own text for one of its error codes (FormatMessageW), without
// the final full stop: "I/O error N (text)" gives it. Windows only.
std::string WindowsErrorText(unsigned long code);

}  // namespace tablora::test
