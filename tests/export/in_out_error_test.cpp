// The user's texts for system error numbers.
#include <gtest/gtest.h>

#include <cerrno>

#include "tablora/export_table.h"

namespace tablora {
namespace {

// Several codes share one text, and a code outside the named groups, 0 included, falls back to
// "I/O error" and its number. The numbers in the expected texts are Linux's errno values: ELOOP is
// 40 there, but not on every system.
TEST(InOutErrorText, NamesEachKnownError) {
  const struct {
    int errorCode;
    const char* text;
  } cases[] = {
      {EACCES, "File access denied"}, {EPERM, "File access denied"},
      {EROFS, "File access denied"},  {EISDIR, "File access denied"},
      {ETXTBSY, "File access denied"}, {ENOENT, "Path not found"},
      {ENOTDIR, "Path not found"},    {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},          {EFBIG, "Disk full"},
      {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
      {ENAMETOOLONG, "Invalid filename"}, {EIO, "I/O error 5"},
      {EBADF, "I/O error 9"},         {ELOOP, "I/O error 40"},
      {EXDEV, "I/O error 18"},        {0, "I/O error 0"},
  };
  for (const auto& [errorCode, text] : cases) {
    EXPECT_EQ(InOutErrorText(errorCode), text) << "errno " << errorCode;
  }
}

// Reading the text through a std::runtime_error reference shows that a handler which knows only
// the base class still gets it.
TEST(InOutErrorText, ExceptionCarriesCodeAndText) {
  const EInOutError error(ENOSPC);
  EXPECT_EQ(error.ErrorCode(), ENOSPC);
  EXPECT_STREQ(error.what(), "Disk full");
  const std::runtime_error& base = error;
  EXPECT_STREQ(base.what(), "Disk full");
}

}  // namespace
}  // namespace tablora
