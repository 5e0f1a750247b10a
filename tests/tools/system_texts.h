// The words for failures to open a file, as messages that pass them on
// give them.
#pragma once

#include <string>

namespace tablora::test {

// For a file that does not exist.
std::string NoSuchFileText();
// For a name that the system does not take as a file name at all (control
// characters). POSIX takes any name: there it is NoSuchFileText(); Windows
// words it itself: there it is kSystemWords (expected_text.h).
std::string InvalidNameText();

}  // namespace tablora::test
