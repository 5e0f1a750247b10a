/*
 * Gives both failures one text, the C library's words for ENOENT.
 */
#include "system_texts.h"

namespace tablora::test {

std::string NoSuchFileText() { return "No such file or directory"; }
std::string InvalidNameText() { return NoSuchFileText(); }

}  // namespace tablora::test
