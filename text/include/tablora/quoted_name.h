// File names in messages.
#pragma once

#include <string>
#include <string_view>

namespace tablora {

// The name between double quotes, safe to show on one line of a terminal or
// a message box: control characters (C0, DEL and C1), bytes that are not
// UTF-8, the double quote and, except on Windows, where it separates
// folders, the backslash are written as C escapes ("\n", "\t", "\x1B",
// "\"", "\\"), and so are the characters that change the direction of the
// text around them ("\u202E"), which would otherwise reverse the message's
// own words; everything else, letters of any script among it, stays as it
// is.
//   QuotedName("a\nb.csv") == R"("a\nb.csv")"
std::string QuotedName(std::string_view name);

}  // namespace tablora
