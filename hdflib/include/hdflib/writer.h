// Writing HDF and IDD files: the counterpart of HDF_Read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hdflib {

enum class Format { kHdf, kIdd };

struct Block {
  std::uint8_t kind = 0;
  std::uint32_t tag = 0;
  std::vector<std::uint8_t> data;
  std::uint8_t flags = 0;
  std::uint16_t version = 0;
};

struct File {
  Format format = Format::kHdf;
  std::uint32_t flags = 0;
  std::vector<Block> blocks;
};

// The bytes of file in its format. Any number of blocks may be written
// (so that files the reader must refuse can be made); throws
// std::length_error when the file would not fit the format's 32-bit sizes.
std::vector<std::uint8_t> Encode(const File& file);

// Makes every checksum of the HDF or IDD file in bytes right, as Encode
// would have written it, and changes nothing else. What lies beyond the
// file's end or in no known place keeps its bytes; bytes of neither format
// are left as they are. For files damaged on purpose past their checksums
// (fuzzing, tests).
void MendChecksums(std::vector<std::uint8_t>& bytes);

// Encodes file and writes it to path; throws std::system_error on failure.
void WriteFile(const std::string& path, const File& file);

}  // namespace hdflib
