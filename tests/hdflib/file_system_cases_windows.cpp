// The file-system rows of the failed reads on Windows. Left out from the
// POSIX rows: /proc/self/mem and /dev/zero, which Windows has no form of.
#include <filesystem>
#include <fstream>

#include "expected_text.h"
#include "malformed_case.h"

namespace hdftest {

namespace {

// Reasons that Linux has too read as on Linux.
constexpr char kNoSuchFile[] = "cannot open the file: No such file or directory";

// A file named "latin1 ü.idd" in Unicode, asked for by its name in
// Latin-1, which is not UTF-8: an ANSI call would open it.
std::string Latin1Name(const TemporaryFolder& dir) {
  std::ofstream(std::filesystem::path(dir.Path()) / u8"latin1 \u00FC.idd", std::ios::binary)
      << std::string(SampleBytes(hdflib::Format::kIdd, 1).size(), 'x');
  return dir.Path() + "/latin1 \xFC.idd";
}

}  // namespace

std::vector<MalformedCase> FileSystemCases() {
  return {
      {"MissingFile", [](const TemporaryFolder& dir) { return dir.Path() + "/missing"; },
       HDF_E_OPEN, kNoSuchFile},
      {"MissingFolder", [](const TemporaryFolder& dir) { return dir.Path() + "/missing/file.hdf"; },
       HDF_E_OPEN, kNoSuchFile},
      {"Directory", [](const TemporaryFolder& dir) { return dir.Path(); }, HDF_E_OPEN,
       "cannot open the file: Is a directory"},
      {"NameNotUtf8", Latin1Name, HDF_E_OPEN,
       "cannot open the file: " + std::string(tablora::test::kSystemWords)},
      // A character device is read as a stream, to its end.
      {"NulDevice", [](const TemporaryFolder&) { return std::string("NUL"); }, HDF_E_NOT_RECOGNISED,
       "the file is empty"},
  };
}

}  // namespace hdftest
