// The user's texts for POSIX error numbers (errno).
#include <gtest/gtest.h>

#include <cerrno>

#include "tablora/export_table.h"

namespace tablora {
namespace {

TEST(InOutErrorText, NamesEachKnownError) {
  // The numbers and words in the last rows are those of Linux with glibc; other systems number
  // ELOOP differently or word the errors in their own way.
  const struct {
    int errorCode;
    const char* text;
  } cases[] = {
      {EACCES, "File access denied"},
      {EPERM, "File access denied"},
      {EROFS, "File access denied"},
      {EISDIR, "File access denied"},
      {ETXTBSY, "File access denied"},
      {ENOENT, "Path not found"},
      {ENOTDIR, "Path not found"},
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {EFBIG, "Disk full"},
      {EMFILE, "Too many open files"},
      {ENFILE, "Too many open files"},
      {ENAMETOOLONG, "Invalid filename"},
      // The others: the number and the system's own words.
      {EIO, "I/O error 5 (Input/output error)"},
      {EBADF, "I/O error 9 (Bad file descriptor)"},
      {ELOOP, "I/O error 40 (Too many levels of symbolic links)"},
      {ENXIO, "I/O error 6 (No such device or address)"},
      {EXDEV, "I/O error 18 (Invalid cross-device link)"},
      {0, "I/O error 0 (Success)"},
  };
  for (const auto& [errorCode, text] : cases) {
    // Several rows share one text, so a failure names the errno to tell them apart.
    EXPECT_EQ(InOutErrorText(SystemError(errorCode)), text) << "errno " << errorCode;
  }
}

TEST(InOutErrorText, ExceptionCarriesCodeAndText) {
  const EInOutError error(SystemError(ENOSPC));
  // Compares the system's code with a portable condition, which matches through the error
  // category's mapping and not by a bare number.
  EXPECT_EQ(error.Code(), std::errc::no_space_on_device);
  EXPECT_STREQ(error.what(), "Disk full");
}

}  // namespace
}  // namespace tablora
