// Helpers shared by the export tests: tables placed in low memory, an
// independent CSV formatter and the file operations that tests put in
// between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tablora/export_table.h"
#include "tablora/file_ops.h"
#include "temporary_folder.h"

namespace tablora::test {

using Bytes = std::vector<std::uint8_t>;

// Bytes written as hex pairs separated by spaces: "12 34 FF".
Bytes HexBytes(std::string_view text);

// Table bytes in memory below 4 GiB (a THDFBlock holds a 32-bit address).
// The first `readable` bytes end right before an inaccessible page, so
// reading one byte too many crashes; any bytes beyond `readable` lie in
// that page.
class LowMemoryTable {
 public:
  explicit LowMemoryTable(const Bytes& bytes);
  LowMemoryTable(const Bytes& bytes, std::size_t readable);
  LowMemoryTable(const LowMemoryTable&) = delete;
  LowMemoryTable& operator=(const LowMemoryTable&) = delete;
  ~LowMemoryTable();

  const THDFBlock& Block() const { return block_; }
  const std::uint8_t* Data() const { return HDF_BlockData(&block_); }
  std::uint32_t Size() const { return block_.Size; }

 private:
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  THDFBlock block_{};
};

// Records of random bytes, none of them an end marker.
Bytes RandomRecords(std::size_t count, unsigned seed);

// The CSV text for the table bytes, formatted slowly with snprintf.
std::string ReferenceCsv(const Bytes& bytes);

// Compares long texts; on a difference it shows the first differing place
// only (a full diff of megabytes would take the test down).
::testing::AssertionResult SameText(const std::string& actual,
                                    const std::string& expected);

// ExportTable's error text, or "" when it succeeds.
std::string ExportError(const std::string& fileName, const THDFBlock& block,
                        const SaveOptions& options = {},
                        FileOps& ops = SystemFileOps());

// Passes every call on to the system; subclasses change some of them.
class ForwardingFileOps : public FileOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override;
  int Fstat(int fd, struct stat* info) override;
  ssize_t Readlinkat(int dirFd, const char* path, char* buffer,
                     std::size_t size) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  int Fsync(int fd) override;
  int Fchmod(int fd, mode_t mode) override;
  int Fchown(int fd, uid_t owner, gid_t group) override;
  int Close(int fd) override;
  int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to,
             int flags) override;
  int Renameat(int fromDirFd, const char* from, int toDirFd,
               const char* to) override;
  int Unlinkat(int dirFd, const char* path, int flags) override;

 private:
  FileOps& real_ = SystemFileOps();
};

// Saves through a named temporary file, as on file systems without
// unnamed ones (O_TMPFILE).
class NoUnnamedFilesOps : public ForwardingFileOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override;
};

// Whether flags ask for an unnamed temporary file.
bool IsUnnamedFile(int flags);

// How the temporary file is made, for tests that run both ways.
enum class Temporary { kUnnamed, kNamed };
void PrintTo(Temporary temporary, std::ostream* out);

// The names of the hidden temporary files of a save of target.csv lie in
// its folder as ".target.csv.XXXXXX".
bool IsTemporaryName(const std::string& name, const std::string& target);

}  // namespace tablora::test
