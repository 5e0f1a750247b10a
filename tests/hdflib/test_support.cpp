/*
 * Writes and reads test files, builds sample ones and patches encoded bytes in place. A test that
 * wants a changed field under a matching checksum stores it with Put16 or Put32 and then calls the
 * Reseal function for that header or record. These take block counts and payload lengths from the
 * file as it stands, so such fields must still describe bytes that it holds.
 */
#include "test_support.h"

#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace hdftest {

std::string WriteIn(const TemporaryFolder& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder.Path(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Flushing brings out an error that buffered output would otherwise meet in the destructor,
  // which cannot report it; a failed open is caught here as well.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  return path;
}

ReadResult ReadPath(const char* path) {
  ReadResult result;
  // Bytes that HDF_GetInfos leaves alone keep showing 0xAB, where a zeroed record would look like
  // one it had cleared.
  std::memset(&result.infos, 0xAB, sizeof result.infos);
  result.status = HDF_Read(path);
  result.infosStatus = HDF_GetInfos(result.status, &result.infos);
  result.error = HDF_LastErrorText();
  return result;
}

bool IsAllZero(const THDFInfos& infos) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&infos);
  // Goes through the whole object representation, so padding bytes count as well as fields.
  for (std::size_t i = 0; i < sizeof infos; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

Bytes BlockBytes(const THDFBlock& block) {
  const std::uint8_t* data = HDF_BlockData(&block);
  return Bytes(data, data + block.Size);
}

std::size_t IddRecordAt(const Bytes& file, std::size_t index) {
  std::size_t at = kIddHeaderSize;
  // The length at offset 12 does not count the record's header: after payloads of 4 and 6 bytes,
  // record 2 starts at 20 + 24 + 26 = 70.
  for (std::size_t i = 0; i < index; ++i) at += kIddRecordHeaderSize + Get32(file, at + 12);
  return at;
}

std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
  return value;
}

void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void Reseal(Bytes& bytes, std::size_t start, std::size_t crcAt, std::size_t end) {
  // crc32 continues from the value passed in, so the two ranges count as one with the four CRC
  // bytes left out. end must be at least crcAt + 4, or the unsigned length wraps.
  uLong crc = crc32(0, bytes.data() + start, static_cast<uInt>(crcAt - start));
  crc = crc32(crc, bytes.data() + crcAt + 4, static_cast<uInt>(end - crcAt - 4));
  Put32(bytes, crcAt, static_cast<std::uint32_t>(crc));
}

void ResealHdfHeader(Bytes& file) {
  // The count is stored low byte first; with 2 blocks the sealed range ends at 24 + 2 * 20 = 64.
  const std::size_t count = file.at(10) | file.at(11) << 8;
  Reseal(file, 0, 20, HdfEntryAt(count));
}

void ResealIddHeader(Bytes& file) { Reseal(file, 0, 16, kIddHeaderSize); }

void ResealIddRecord(Bytes& file, std::size_t index) {
  const std::size_t at = IddRecordAt(file, index);
  // The end record must be told apart first: its CRC stands at offset 12, where a block record
  // keeps its payload length.
  const bool isEnd = std::memcmp(file.data() + at, "END ", 4) == 0;
  if (isEnd) {
    Reseal(file, at, at + 12, at + kIddEndSize);
  } else {
    Reseal(file, at, at + 16, at + kIddRecordHeaderSize + Get32(file, at + 12));
  }
}

hdflib::File SampleFile(hdflib::Format format, std::size_t count) {
  hdflib::File file{format, 0x12345678, {}};
  for (std::size_t i = 0; i < count; ++i) {
    hdflib::Block block;
    block.kind = static_cast<std::uint8_t>(1 + i);
    block.tag = static_cast<std::uint32_t>(0x140000 + i);
    // Flags reach 0xF0 at i = 15 and wrap to 0 at i = 16, so they are distinct for up to 16
    // blocks.
    block.flags = static_cast<std::uint8_t>(0x10 * i);
    block.version = static_cast<std::uint16_t>(100 + i);
    for (std::size_t j = 0; j < 4 + 2 * i; ++j)
      block.data.push_back(static_cast<std::uint8_t>(i * 31 + j * 7));
    file.blocks.push_back(block);
  }
  return file;
}

Bytes SampleBytes(hdflib::Format format, std::size_t count) {
  return hdflib::Encode(SampleFile(format, count));
}

}  // namespace hdftest
