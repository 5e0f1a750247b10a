// Helpers shared by the export tests: tables placed in low memory and an
// independent CSV formatter. The file operations that tests put in between
// are the platform's: file_ops_support_posix.h, file_ops_support_windows.h.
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
::testing::AssertionResult SameText(const std::string& actual, const std::string& expected);

// ExportTable's error text, or "" when it succeeds.
std::string ExportError(const std::string& fileName, const THDFBlock& block,
                        const SaveOptions& options = {}, FileOps& ops = SystemFileOps());

// The names of the hidden temporary files of a save of target.csv lie in
// its folder as ".target.csv.XXXXXX".
bool IsTemporaryName(const std::string& name, const std::string& target);

}  // namespace tablora::test
