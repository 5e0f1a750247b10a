// The user's texts for the system's error codes: one file per system
// (error_texts_posix.cpp, error_texts_windows.cpp).
#pragma once

#include <string>

namespace tablora {

// Tablora's own words for the common codes of the system (an errno value
// on POSIX systems, a GetLastError() value on Windows), else "I/O error N"
// with the system's words for it.
std::string SystemErrorText(int code);

}  // namespace tablora
