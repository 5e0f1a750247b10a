// The file-system rows of the failed reads on POSIX systems.
#include <unistd.h>

#include "malformed_case.h"

namespace hdftest {

namespace {

FileMaker FixedPath(std::string path) {
  return [path](const TemporaryFolder&) { return path; };
}

FileMaker Readable(std::string path) {
  return [path](const TemporaryFolder&) {
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
  };
}

}  // namespace

std::vector<MalformedCase> FileSystemCases() {
  return {
      {"MissingFile", [](const TemporaryFolder& dir) { return dir.Path() + "/missing"; },
       HDF_E_OPEN, "cannot open the file: No such file or directory"},
      {"Directory", [](const TemporaryFolder& dir) { return dir.Path(); }, HDF_E_OPEN,
       "cannot open the file: Is a directory"},
      // Opens, but reading at offset 0 (an unmapped address) fails.
      {"UnreadableProcMem", Readable("/proc/self/mem"), HDF_E_READ,
       "cannot read the file: Input/output error"},
      {"EndlessStream", FixedPath("/dev/zero"), HDF_E_TOO_LARGE, kTooLarge},
  };
}

}  // namespace hdftest
