// The texts of failures to open a file on Windows: HDFlib gives the
// reasons that Linux has too in Linux's words, the others in Windows' own.
#include "expected_text.h"
#include "system_texts.h"

namespace tablora::test {

std::string NoSuchFileText() { return "No such file or directory"; }
std::string InvalidNameText() { return std::string(kSystemWords); }

}  // namespace tablora::test
