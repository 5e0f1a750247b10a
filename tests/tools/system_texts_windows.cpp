// The texts of failures to open a file on Windows: HDFlib gives the
// reasons that Linux has too in Linux's words, the others in Windows' own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "system_texts.h"
#include "windows_error_text.h"

namespace tablora::test {

std::string NoSuchFileText() { return "No such file or directory"; }
std::string InvalidNameText() { return WindowsErrorText(ERROR_INVALID_NAME); }

}  // namespace tablora::test
