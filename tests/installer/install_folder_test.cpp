/*
 * Checks which target folders InstallFolderRefusal accepts, first by the text of the path and then
 * by what lies on disk. Refusal turns the optional result into UTF-8 text, so that an accepted
 * folder compares equal to "" and a refused one can be searched for a piece of its reason. The
 * tests on disk build their folders inside a TemporaryFolder and hand them over in Windows'
 * spelling through WindowsPath.
 */
#include "install_folder.h"

#include <gtest/gtest.h>
#include <tablora/winsys.h>

#include <algorithm>
#include <string>

#include "temporary_folder.h"

namespace tablora::installer {
namespace {

// A path of the test support's (with / between names) as Windows writes it.
std::wstring WindowsPath(const std::string& path) {
  std::wstring windows = winsys::Utf16(path);
  std::replace(windows.begin(), windows.end(), L'/', L'\\');
  return windows;
}

// Why folder is refused, "" when it is taken.
std::string Refusal(const std::wstring& folder, const std::wstring& previous = L"") {
  const std::optional<std::wstring> refusal = InstallFolderRefusal(folder, previous);
  return refusal ? winsys::Utf8(*refusal) : "";
}

// "C:Tools" is relative to the current folder of drive C and "\Tools" to the current drive, so
// neither names a fixed place. A quote in front displaces the drive letter and makes the path no
// full one, while a quote at the end counts as a bad character in a name. "Tools " in the middle
// shows that names before the last are checked too.
TEST(InstallFolderRefusal, RefusesWhatIsNoFullPathBelowADrivesRoot) {
  struct Case {
    const wchar_t* folder;
    const char* reason;
  };
  for (const Case& c : {
           Case{L"", "no folder is given"},
           Case{L"Tools\\Tablora", "not a full path on a drive"},
           Case{L"\\Tools\\Tablora", "not a full path on a drive"},
           Case{L"C:Tools\\Tablora", "not a full path on a drive"},
           Case{L"\\\\?\\C:\\Tools\\Tablora", "not a full path on a drive"},
           Case{L"\\\\server\\share\\Tablora", "not a full path on a drive"},
           Case{L"\"C:\\Tools\\Tablora\"", "not a full path on a drive"},
           Case{L"C:\\Tools\\\\Tablora", "not a full path on a drive"},
           Case{L"C:\\", "a drive's root folder"},
           Case{L"C:\\Tools\\Tablora.", "ends in a dot or a blank"},
           Case{L"C:\\Tools \\Tablora", "ends in a dot or a blank"},
           Case{L"C:\\Tools\\..\\Tablora", "its path holds \"..\""},
           Case{L"C:\\Tools\\Tab|lora", "its name holds \"|\""},
           Case{L"C:\\Tools\\Tablora\"", "its name holds \"\"\""},
           Case{L"C:\\Tools\\Tablora:stream", "its name holds \":\""},
       }) {
    SCOPED_TRACE(winsys::Utf8(c.folder));
    // Only a piece of the message is compared, so the wording around it may vary; a mismatch
    // prints the full text.
    EXPECT_NE(Refusal(c.folder).find(c.reason), std::string::npos) << Refusal(c.folder);
  }
}

TEST(InstallFolderRefusal, TakesANewFolderAndAnEmptyOne) {
  const test::TemporaryFolder temporary;
  const std::wstring folder = WindowsPath(temporary.Path("Tablora"));
  // Neither this folder nor its parent exists yet, since CreateDirectoryW makes the parent only
  // further down.
  EXPECT_EQ(Refusal(folder + L"\\new"), "");
  EXPECT_EQ(Refusal(folder), "");
  // With one final separator, as Windows Installer writes folders.
  EXPECT_EQ(Refusal(folder + L"\\"), "");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(Refusal(folder), "");
}

TEST(InstallFolderRefusal, RefusesAFolderOfOthersFilesButTheUpdatedTabloras) {
  const test::TemporaryFolder temporary;
  const std::wstring folder = WindowsPath(temporary.Path());
  test::WriteFile(temporary.Path("README.txt"), "the user's\r\n");
  EXPECT_NE(Refusal(folder).find("holds other files"), std::string::npos) << Refusal(folder);
  // The same folder with the same file in it is accepted once it is also the previous one; the
  // extra final backslash shows that the comparison does not hinge on it.
  EXPECT_EQ(Refusal(folder, folder + L"\\"), "");
  // A file, not a folder.
  const std::wstring file = WindowsPath(temporary.Path("README.txt"));
  EXPECT_NE(Refusal(file).find("is a file, not a folder"), std::string::npos) << Refusal(file);
}

TEST(InstallFolderRefusal, RefusesTheUpdatedTablorasFolderWhereAFileHasOtherNames) {
  const test::TemporaryFolder temporary;
  const std::wstring folder = WindowsPath(temporary.Path("Tablora"));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\licenses").c_str(), nullptr));
  test::WriteFile(temporary.Path("other.txt"), "another program's\r\n");
  // A hard link gives one file two names, so writing through licenses\zlib.txt would change
  // other.txt as well. Both names lie in the temporary folder because hard links cannot cross
  // volumes.
  ASSERT_TRUE(CreateHardLinkW((folder + L"\\licenses\\zlib.txt").c_str(),
                              WindowsPath(temporary.Path("other.txt")).c_str(), nullptr));
  // Passing the folder as the previous one too lifts the refusal for holding other files, which
  // leaves the link as the reason.
  EXPECT_NE(Refusal(folder, folder).find("has other names too"), std::string::npos)
      << Refusal(folder, folder);
}

}  // namespace
}  // namespace tablora::installer
