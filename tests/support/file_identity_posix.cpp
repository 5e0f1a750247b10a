/*
 * Identifies a file by its device and inode numbers, so that two hard links to one file give the
 * same pair.
 */
#include <sys/stat.h>

#include "file_identity.h"

namespace tablora::test {

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tablora::test
