// Reading an HDF or IDD file through HDFlib and choosing its provider table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "HDFlib.h"
#include "tablora/source_file.h"

namespace tablora {

// The block that holds the provider table.
inline constexpr std::uint8_t TableBlockKind = 1;
inline constexpr std::uint32_t TableBlockTag = 0x140000;

// How texts name the table block: "block kind 1, tag 0x140000".
std::string TableBlockName();

// The library calls that ReadHDFFile makes. The defaults are HDFlib's own;
// tests replace them to hand ReadHDFFile any record.
struct HDFCalls {
  std::function<std::int32_t(const char* fileName)> read = HDF_Read;
  std::function<std::int32_t(std::int32_t handle, THDFInfos* infos)> getInfos = HDF_GetInfos;
  // Why a read failed, in words, given the status that getInfos returned.
  std::function<std::string(std::int32_t status)> reason = LibraryReason;

  static std::string LibraryReason(std::int32_t status);
};

// A file that HDFlib could not read. The text reads
// Cannot read "settings.hdf": checksum mismatch in block 2
// with the name quoted as QuotedName quotes it.
class HDFReadError : public std::runtime_error {
 public:
  HDFReadError(const std::string& fileName, std::int32_t status, const std::string& reason);
  const std::string& FileName() const noexcept { return fileName_; }
  std::int32_t Status() const noexcept { return status_; }

 private:
  std::string fileName_;
  std::int32_t status_;
};

// The index of the last descriptor among the first BlockCount (never more
// than the record holds) whose Kind and Tag are the table block's, or -1.
std::int32_t FindTableBlock(const THDFInfos& infos);

// What a read of a file gives: the library's handle and its description of
// the file's blocks, and the index of the table block among them, or -1.
struct HDFFileRead {
  std::int32_t HDFHandle = 0;
  THDFInfos Infos{};
  std::int32_t TableIndex = -1;
};

// Reads fileName and selects its table block. When the library reports a
// failure, or raises an error of its own, nothing is returned: the error
// propagates (HDFReadError for a failure the library reports).
HDFFileRead ReadHDFFile(const std::string& fileName, const HDFCalls& calls = HDFCalls{});

// The file that the read with handle came from, named fileName, which a
// save of its table must never replace: its identity as HDFlib tells it,
// of the file opened whatever name or link led there (none where the
// system told none), and the bytes read, the whole file, as HDFlib holds
// them until its next read; neither for another handle. Its description
// is "the file the table was read from".
SourceFile SourceOfRead(const std::string& fileName, std::int32_t handle);

}  // namespace tablora
