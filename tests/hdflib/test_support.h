// Helpers shared by the HDFlib tests: temporary files, reading through the C
// interface, and patching encoded files with an independent CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "HDFlib.h"
#include "hdflib/writer.h"
#include "temporary_folder.h"

namespace hdftest {

using Bytes = std::vector<std::uint8_t>;

using tablora::test::TemporaryFolder;

// Writes bytes to the file name inside folder and returns its path.
std::string WriteIn(const TemporaryFolder& folder, const std::string& name, const Bytes& bytes);

// What HDF_Read, then HDF_GetInfos with its result, then HDF_LastErrorText
// gave for one file.
struct ReadResult {
  std::int32_t status = 0;
  std::int32_t infosStatus = 0;
  THDFInfos infos{};
  std::string error;
};

ReadResult ReadPath(const char* path);
inline ReadResult ReadPath(const std::string& path) { return ReadPath(path.c_str()); }

bool IsAllZero(const THDFInfos& infos);
// A copy of the Size bytes a descriptor's Data addresses.
Bytes BlockBytes(const THDFBlock& block);

// The layout of the formats, as the tests patch them.
inline constexpr std::size_t kHdfHeaderSize = 24;
inline constexpr std::size_t kHdfEntrySize = 20;
inline constexpr std::size_t kIddHeaderSize = 20;
inline constexpr std::size_t kIddRecordHeaderSize = 20;
inline constexpr std::size_t kIddEndSize = 16;

constexpr std::size_t HdfEntryAt(std::size_t index) {
  return kHdfHeaderSize + index * kHdfEntrySize;
}
// The offset of IDD block record index; with index == the number of
// blocks, the offset of the end record.
std::size_t IddRecordAt(const Bytes& file, std::size_t index);

std::uint32_t Get32(const Bytes& bytes, std::size_t at);
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value);
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value);

// Stores at crcAt the CRC-32 of bytes [start, crcAt) followed by
// [crcAt + 4, end): how both formats protect a header or record.
void Reseal(Bytes& bytes, std::size_t start, std::size_t crcAt, std::size_t end);
// The HDF header and directory, for the block count the file states.
void ResealHdfHeader(Bytes& file);
void ResealIddHeader(Bytes& file);
// The IDD block record index, or the end record when index is the count.
void ResealIddRecord(Bytes& file, std::size_t index);

// A file of the format with count blocks of distinct kinds, tags, flags,
// versions and payloads; block i has 4 + 2 * i payload bytes.
hdflib::File SampleFile(hdflib::Format format, std::size_t count);
Bytes SampleBytes(hdflib::Format format, std::size_t count);

}  // namespace hdftest

namespace hdflib {
// Names the format in test output.
inline void PrintTo(Format format, std::ostream* out) {
  *out << (format == Format::kHdf ? "HDF" : "IDD");
}
}  // namespace hdflib
