// File names in messages: one line, nothing for a terminal to act on, and
// every letter of every script shown as it is.
#include <gtest/gtest.h>

#include <filesystem>

#include "tablora/quoted_name.h"

namespace tablora {
namespace {

// Windows separates folders with the backslash: its paths show it as it is.
const bool kWindowsPaths = std::filesystem::path::preferred_separator == L'\\';

TEST(QuotedName, EscapesWhatATerminalWouldActOn) {
  const struct {
    std::string name;
    const char* quoted;
  } cases[] = {
      {"out.csv", R"("out.csv")"},
      {"", R"("")"},
      {"two\nlines.csv", R"("two\nlines.csv")"},
      {"cr\r tab\t", R"("cr\r tab\t")"},
      {"\x1B[31mred\x1B[0m.hdf", R"("\x1B[31mred\x1B[0m.hdf")"},
      {"bell\a del\x7F", R"("bell\x07 del\x7F")"},
      {"say \"hi\" \\ back", kWindowsPaths ? R"("say \"hi\" \ back")" : R"("say \"hi\" \\ back")"},
      {"C:\\Users\\new.csv", kWindowsPaths ? R"("C:\Users\new.csv")" : R"("C:\\Users\\new.csv")"},
      {std::string("nul\0byte", 8), R"("nul\x00byte")"},
      // Letters beyond ASCII stay readable.
      {"Prüfung ✓ 東京.idd", R"("Prüfung ✓ 東京.idd")"},
      {"\xF0\x9F\x93\x84.csv", "\"\xF0\x9F\x93\x84.csv\""},
      // C1 controls (the 8-bit CSI among them) and bytes that are not UTF-8.
      {"\xC2\x9B"
       "31m",
       R"("\xC2\x9B31m")"},
      {"latin1 \xFC.csv", R"("latin1 \xFC.csv")"},
      {"cut \xE6\x9D", R"("cut \xE6\x9D")"},
      {"overlong \xC0\xAF", R"("overlong \xC0\xAF")"},
      {"surrogate \xED\xA0\x80", R"("surrogate \xED\xA0\x80")"},
      // The characters that set the direction of what follows: the right-to-
      // left override that makes "fdp.exe" show as "exe.pdf", the isolates,
      // the embeddings, the marks (Arabic's among them).
      {"evil\u202Efdp.exe", R"("evil\u202Efdp.exe")"},
      {"\u2066a\u2067b\u2068c\u2069", R"("\u2066a\u2067b\u2068c\u2069")"},
      {"\u202A\u202B\u202C\u202D", R"("\u202A\u202B\u202C\u202D")"},
      {"\u200E\u200F\u061C", R"("\u200E\u200F\u061C")"},
      // Letters of a right-to-left script stay as they are.
      {"\u05E9\u05DC\u05D5\u05DD.hdf", "\"\u05E9\u05DC\u05D5\u05DD.hdf\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedName(c.name), c.quoted);
  }
}

}  // namespace
}  // namespace tablora
