// Expected texts that hold the system's own words for an error, which the
// tests do not copy: kSystemWords stands for them.
#pragma once

#include <string_view>

namespace tablora::test {

// In an expected text, any words of the system's for an error.
inline constexpr std::string_view kSystemWords = "<system's words>";

// Whether actual is expected, where kSystemWords in expected (once at
// most) stands for the system's words: a text on one line that is not
// empty, ends without a full stop, and is neither the text for a code
// without words ("unknown error") nor one of the reasons that Tablora
// words as Linux does ("No such file or directory", "Permission denied",
// "Cannot allocate memory", "Is a directory"). Without kSystemWords,
// whether actual equals expected.
bool MatchesExpectedText(std::string_view actual, std::string_view expected);

}  // namespace tablora::test
