// The user's texts for Windows' error codes: the same texts as on other
// systems for the same failures, and otherwise the code with Windows' own
// words for it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include "tablora/export_table.h"

namespace tablora {
namespace {

TEST(InOutErrorText, NamesEachKnownError) {
  const struct {
    DWORD errorCode;
    const char* text;
  } cases[] = {
      {ERROR_ACCESS_DENIED, "File access denied"},
      {ERROR_WRITE_PROTECT, "File access denied"},
      {ERROR_FILE_NOT_FOUND, "Path not found"},
      {ERROR_PATH_NOT_FOUND, "Path not found"},
      {ERROR_INVALID_DRIVE, "Path not found"},
      {ERROR_BAD_NETPATH, "Path not found"},
      {ERROR_DISK_FULL, "Disk full"},
      {ERROR_HANDLE_DISK_FULL, "Disk full"},
      {1295, "Disk full"},  // the disk quota is used up
      {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
      {ERROR_INVALID_NAME, "Invalid filename"},
      {ERROR_FILENAME_EXCED_RANGE, "Invalid filename"},
  };
  for (const auto& [errorCode, text] : cases)
    EXPECT_EQ(InOutErrorText(SystemError(static_cast<int>(errorCode))), text)
        << "error " << errorCode;
}

// Any other code: its number, and Windows' words for it (which depend on
// the system's language) without their full stop and line end.
TEST(InOutErrorText, OtherCodesGiveNumberAndSystemText) {
  for (const DWORD errorCode :
       {DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_INVALID_HANDLE}, DWORD{0x2FFFFFFF}}) {
    const std::string text = InOutErrorText(SystemError(static_cast<int>(errorCode)));
    const std::string start = "I/O error " + std::to_string(errorCode) + " (";
    EXPECT_TRUE(text.starts_with(start)) << text;
    EXPECT_TRUE(text.ends_with(")")) << text;
    EXPECT_GT(text.size(), start.size() + 1) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_FALSE(text.ends_with(".)")) << text;
  }
}

TEST(InOutErrorText, ExceptionCarriesCodeAndText) {
  const EInOutError error(SystemError(ERROR_DISK_FULL));
  EXPECT_EQ(error.Code(), std::error_code(ERROR_DISK_FULL, std::system_category()));
  EXPECT_STREQ(error.what(), "Disk full");
}

}  // namespace
}  // namespace tablora
