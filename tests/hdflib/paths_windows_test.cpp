// The paths HDF_Read takes on Windows: UTF-8 names beyond any ANSI code
// page, folder separators "\" and "/", drive letters and "\\?\" paths.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "test_support.h"

namespace hdftest {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = TABLORA_EXAMPLES_DIR;

// The name as UTF-8 bytes, as HDF_Read takes it.
constexpr char kUnicodeName[] =
    "Pr\xC3\xBC"
    "fung \xE2\x9C\x93 \xE6\x9D\xB1\xE4\xBA\xAC.idd";

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Changes the current folder, and restores it at the end.
class CurrentFolder {
 public:
  CurrentFolder() : saved_(fs::current_path()) {}
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;
  ~CurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }
  bool Change(const std::string& folder) { return SetCurrentDirectoryA(folder.c_str()) != 0; }

 private:
  fs::path saved_;
};

TEST(HdflibPathsWindows, AUnicodeNameOpensByItsUtf8Path) {
  const TemporaryFolder dir;
  const fs::path unicode = fs::path(dir.Path()) / u8"Pr\u00FCfung \u2713 \u6771\u4EAC.idd";
  fs::copy_file(kExamples / "providers.idd", unicode);
  // The file has the Unicode name, not one mangled by a code page.
  ASSERT_EQ(dir.Names().size(), 1u);
  ASSERT_EQ(fs::directory_iterator(dir.Path())->path().filename().wstring(),
            L"Pr\u00FCfung \u2713 \u6771\u4EAC.idd");

  const ReadResult read = ReadPath(dir.Path() + "/" + kUnicodeName);
  ASSERT_GT(read.status, 0) << read.error;
  EXPECT_EQ(read.infos.BlockCount, 2);
  EXPECT_EQ(read.infos.Blocks[0].Tag, 0x140000u);
  EXPECT_EQ(read.infos.FileSize, fs::file_size(unicode));
}

TEST(HdflibPathsWindows, SeparatorsAndDriveLettersOfEveryForm) {
  const TemporaryFolder dir;
  const std::string sub = dir.Path() + "/sub";
  fs::create_directory(sub);
  WriteIn(dir, "sub/file.hdf", SampleBytes(hdflib::Format::kHdf, 2));
  const std::string slashed = sub + "/file.hdf";
  // The temporary folder is a path with a drive letter, under Wine too.
  ASSERT_GE(slashed.size(), 3u);
  ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(slashed[0])) && slashed[1] == ':') << slashed;

  const std::string paths[] = {
      slashed,
      Backslashed(slashed),
      Backslashed(dir.Path()) + "/sub\\file.hdf",
      Backslashed(dir.Path()) + "\\sub\\..\\sub\\.\\file.hdf",
      "\\\\?\\" + Backslashed(slashed),
      // The drive's root of the current drive is the root of the path.
      Backslashed(slashed.substr(2)),
  };
  CurrentFolder current;
  ASSERT_TRUE(current.Change(dir.Path().substr(0, 3)));
  for (const std::string& path : paths) {
    const ReadResult read = ReadPath(path);
    EXPECT_GT(read.status, 0) << path << ": " << read.error;
    EXPECT_EQ(read.infos.BlockCount, 2) << path;
  }
  // A drive-relative path ("C:file.hdf") reads from that drive's current folder.
  ASSERT_TRUE(current.Change(Backslashed(sub)));
  const ReadResult relative = ReadPath(slashed.substr(0, 2) + "file.hdf");
  EXPECT_GT(relative.status, 0) << relative.error;
}

}  // namespace
}  // namespace hdftest
