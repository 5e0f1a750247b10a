// Writes the files on which the Kaitai Struct descriptions of docs/formats/
// are checked, reads every one of them (and every sample file) with HDFlib,
// and prints what HDFlib reports as JSON for check_descriptions.js.
//
//   formats_hdflib_cases OUTPUT-FOLDER SAMPLE-FOLDER
//
// Each file carries the verdict it was made for ("read", "refused": HDFlib
// refuses it for a reason a description can express too, "not-compared":
// HDFlib refuses it for a reason no description can express, a checksum or
// more than 16 blocks) beside the verdict that HDFlib's status gives, so
// that the script notices when a file no longer tests what it was made to.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "HDFlib.h"
#include "hdflib/writer.h"
#include "tablora/import_table.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using hdflib::Block;
using hdflib::File;
using hdflib::Format;

// --- Patching: the layout and the checksums, as HDFlib's tests patch files --

using hdftest::Get32;
using hdftest::HdfEntryAt;
using hdftest::IddRecordAt;
using hdftest::kIddEndSize;
using hdftest::kIddRecordHeaderSize;
using hdftest::Put16;
using hdftest::Put32;
using hdftest::Reseal;
using hdftest::ResealHdfHeader;
using hdftest::ResealIddHeader;

std::uint32_t Crc(const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

// The payload CRC of HDF entry index, for the offset and size it states.
void ResealHdfPayload(Bytes& file, std::size_t index) {
  const std::size_t entry = HdfEntryAt(index);
  Put32(file, entry + 16, Crc(file.data() + Get32(file, entry + 8), Get32(file, entry + 12)));
}

// The end record, which follows blockCount block records.
void ResealIddEnd(Bytes& file, std::size_t blockCount) {
  const std::size_t at = IddRecordAt(file, blockCount);
  Reseal(file, at, at + 12, at + kIddEndSize);
}

// --- The files -----------------------------------------------------------------

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

// A provider table of two records and an end marker, as Tablora exports it.
Block TableBlock(std::uint8_t seed) {
  Bytes table = Pattern(32, seed);
  table.insert(table.end(), {0xFF, 0xFF});
  table.insert(table.end(), 14, 0x00);
  return Block{tablora::TableBlockKind, tablora::TableBlockTag, table, 0x00, 1};
}

Block OtherBlock(std::uint8_t kind, std::uint32_t tag, std::size_t size) {
  return Block{kind, tag, Pattern(size, static_cast<std::uint8_t>(kind * 13)),
               static_cast<std::uint8_t>(kind << 4), static_cast<std::uint16_t>(kind + 1)};
}

// The worked example of docs/formats.md.
File WorkedExample(Format format) {
  return File{
      format,
      7,
      {Block{2, 0x100000, {0x01, 0x2C}, 0x00, 1}, Block{1, 0x140000, {0xFF, 0xFF, 0x0A}, 0x80, 2}}};
}

// count blocks whose fields all differ, with sizes from 0 up, odd and even.
File ManyBlocks(Format format, std::size_t count) {
  File file{format, 0x12345678, {}};
  for (std::size_t i = 0; i < count; ++i) {
    file.blocks.push_back(Block{
        static_cast<std::uint8_t>(i * 17), static_cast<std::uint32_t>(0x100000 + i * 0x10101),
        Pattern((i * i * 5) % 37, static_cast<std::uint8_t>(i * 31)),
        static_cast<std::uint8_t>(0xFF - i * 16), static_cast<std::uint16_t>(0x8000 + i * 0x111)});
  }
  return file;
}

File EmptyData(Format format) {
  return File{format,
              1,
              {OtherBlock(2, 0x100000, 0), OtherBlock(3, 0x180000, 3), OtherBlock(4, 0x1C0000, 0)}};
}

File OddSizes(Format format) {
  File file{format, 0x80000001, {}};
  std::uint8_t kind = 2;
  for (std::size_t size : {1, 3, 17, 255, 257})
    file.blocks.push_back(OtherBlock(kind++, 0x100000u + size, size));
  return file;
}

File TableFirst(Format format) {
  return File{format, 1, {TableBlock(1), OtherBlock(2, 0x100000, 8), OtherBlock(3, 0x180000, 5)}};
}
File TableLast(Format format) {
  return File{format, 1, {OtherBlock(2, 0x100000, 8), OtherBlock(3, 0x180000, 5), TableBlock(2)}};
}
File TableTwice(Format format) {
  return File{format, 1, {TableBlock(3), OtherBlock(2, 0x100000, 8), TableBlock(4)}};
}

// The largest value of every field.
File HighValues(Format format) {
  return File{format,
              0xFFFFFFFF,
              {Block{0xFF, 0xFFFFFFFF, Pattern(5, 0xF0), 0xFF, 0xFFFF}, Block{0, 0, {}, 0, 0}}};
}

// A payload longer than 16 bits can count.
File LargeBlock(Format format) {
  return File{format, 2, {OtherBlock(5, 0x200000, 70000), TableBlock(5)}};
}

// HDF payloads placed as the writer never places them but a reader accepts:
// in reverse order, with a gap, overlapping and shared.
Bytes HdfHandPlaced(const std::string& placement) {
  const File file{
      Format::kHdf,
      3,
      {OtherBlock(2, 0x100000, 6), OtherBlock(3, 0x180000, 5), OtherBlock(4, 0x1C0000, 4)}};
  Bytes bytes = hdflib::Encode(file);
  const std::size_t area = HdfEntryAt(file.blocks.size());
  if (placement == "reversed") {
    Bytes payloads;
    for (auto block = file.blocks.rbegin(); block != file.blocks.rend(); ++block) {
      payloads.insert(payloads.end(), block->data.begin(), block->data.end());
    }
    std::copy(payloads.begin(), payloads.end(), bytes.begin() + static_cast<std::ptrdiff_t>(area));
    Put32(bytes, HdfEntryAt(2) + 8, static_cast<std::uint32_t>(area));
    Put32(bytes, HdfEntryAt(1) + 8, static_cast<std::uint32_t>(area + 4));
    Put32(bytes, HdfEntryAt(0) + 8, static_cast<std::uint32_t>(area + 9));
  } else if (placement == "gap") {
    // Seven bytes that belong to no block, between blocks 0 and 1.
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(area + 6), 7, 0xEE);
    Put32(bytes, HdfEntryAt(1) + 8, Get32(bytes, HdfEntryAt(1) + 8) + 7);
    Put32(bytes, HdfEntryAt(2) + 8, Get32(bytes, HdfEntryAt(2) + 8) + 7);
    Put32(bytes, 16, static_cast<std::uint32_t>(bytes.size()));
  } else if (placement == "overlapping") {
    // Block 1 starts in the middle of block 0 and runs into block 2.
    Put32(bytes, HdfEntryAt(1) + 8, static_cast<std::uint32_t>(area + 3));
    Put32(bytes, HdfEntryAt(1) + 12, 10);
  } else if (placement == "shared") {
    // Blocks 0 and 2 are the same bytes; block 2's own bytes lie unused.
    Put32(bytes, HdfEntryAt(2) + 8, static_cast<std::uint32_t>(area));
    Put32(bytes, HdfEntryAt(2) + 12, 6);
  }
  for (std::size_t i = 0; i < file.blocks.size(); ++i) ResealHdfPayload(bytes, i);
  ResealHdfHeader(bytes);
  return bytes;
}

// --- Damaged files ---------------------------------------------------------------

using Patch = std::function<void(Bytes&)>;

Bytes Patched(const File& file, const Patch& patch) {
  Bytes bytes = hdflib::Encode(file);
  patch(bytes);
  return bytes;
}

File HdfBase() {
  return File{
      Format::kHdf, 5, {TableBlock(7), OtherBlock(2, 0x100000, 8), OtherBlock(3, 0x180000, 5)}};
}
File IddBase() {
  return File{
      Format::kIdd, 5, {TableBlock(7), OtherBlock(2, 0x100000, 8), OtherBlock(3, 0x180000, 5)}};
}
constexpr std::size_t kBaseBlocks = 3;

// A field of the HDF header or directory changed, the header CRC made right.
Patch HdfField16(std::size_t at, std::uint16_t value) {
  return [=](Bytes& b) {
    Put16(b, at, value);
    ResealHdfHeader(b);
  };
}
Patch HdfField32(std::size_t at, std::uint32_t value) {
  return [=](Bytes& b) {
    Put32(b, at, value);
    ResealHdfHeader(b);
  };
}
Patch HdfFileSizeBy(int delta) {
  return [=](Bytes& b) {
    Put32(b, 16, static_cast<std::uint32_t>(static_cast<int>(Get32(b, 16)) + delta));
    ResealHdfHeader(b);
  };
}
Patch IddHeader16(std::size_t at, std::uint16_t value) {
  return [=](Bytes& b) {
    Put16(b, at, value);
    ResealIddHeader(b);
  };
}
// A field of the IDD end record changed by delta, its CRC made right.
Patch IddEndFieldBy(std::size_t field, int delta) {
  return [=](Bytes& b) {
    const std::size_t at = IddRecordAt(b, kBaseBlocks) + field;
    Put32(b, at, static_cast<std::uint32_t>(static_cast<int>(Get32(b, at)) + delta));
    ResealIddEnd(b, kBaseBlocks);
  };
}
Patch IddRecordType(std::size_t record, const char* type) {
  return [=](Bytes& b) { std::memcpy(b.data() + IddRecordAt(b, record), type, 4); };
}
Patch IddPayloadSize(std::size_t record, std::uint32_t size) {
  return [=](Bytes& b) { Put32(b, IddRecordAt(b, record) + 12, size); };
}
Patch FlipByte(std::size_t at) {
  return [=](Bytes& b) { b.at(at) ^= 0x01; };
}
// What a 7-bit transfer does to the magic's first byte: D4 becomes 54.
Patch StripHighBit(std::size_t at) {
  return [=](Bytes& b) { b.at(at) &= 0x7F; };
}
Patch FlipByteFromEnd(std::size_t back) {
  return [=](Bytes& b) { b.at(b.size() - back) ^= 0x01; };
}
Patch Append(Bytes tail) {
  return [=](Bytes& b) { b.insert(b.end(), tail.begin(), tail.end()); };
}
Patch EraseByte(std::size_t at) {
  return [=](Bytes& b) { b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); };
}

// --- Reading and reporting -------------------------------------------------------

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// What a description can be held to for a file with this status.
const char* Verdict(std::int32_t status) {
  if (status > 0) return "read";
  switch (status) {
    case HDF_E_HEADER_CHECKSUM:
    case HDF_E_BLOCK_CHECKSUM:
    case HDF_E_TOO_MANY_BLOCKS:
    case HDF_E_TOO_LARGE:
      return "not-compared";
    default:
      return "refused";
  }
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lengths of the truncated copies of a file that are checked: every
// length shorter than a small file; for a larger one, the first and the last
// kEnds lengths, where the headers, the directory and the end record lie,
// and 64 lengths spread over the payloads between.
std::vector<std::size_t> TruncatedLengths(std::size_t size) {
  constexpr std::size_t kAll = 512;
  constexpr std::size_t kEnds = 128;
  constexpr std::size_t kBetween = 64;
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length < size; ++length) {
    if (size <= kAll || length < kEnds || length >= size - kEnds) lengths.push_back(length);
  }
  if (size > kAll) {
    for (std::size_t i = 1; i <= kBetween; ++i)
      lengths.push_back(kEnds + (size - 2 * kEnds) * i / (kBetween + 1));
    std::sort(lengths.begin(), lengths.end());
  }
  return lengths;
}

struct Case {
  std::string name;
  const char* format;  // the format the file was made in: "hdf" or "idd"
  const char* intent;  // the verdict the file was made for
  Bytes bytes;
};

// HDFlib's status for each checked truncated copy of the file at path, by
// length. The copies are made in memory: the whole file is written to an
// anonymous memory file once, which is then cut shorter and shorter and read
// through its /proc/self/fd path, as thousands of files on disk would take
// long to write.
std::map<std::size_t, std::int32_t> ReadTruncatedCopies(const fs::path& path) {
  const Bytes bytes = ReadBytes(path);
  const int fd = memfd_create("truncated-copy", MFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
  std::map<std::size_t, std::int32_t> statuses;
  try {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot write the copy of " + path.string());
    }
    const std::string copy = "/proc/self/fd/" + std::to_string(fd);
    std::vector<std::size_t> lengths = TruncatedLengths(bytes.size());
    for (auto length = lengths.rbegin(); length != lengths.rend(); ++length) {
      if (ftruncate(fd, static_cast<off_t>(*length)) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot truncate the copy of " + path.string());
      }
      statuses[*length] = HDF_Read(copy.c_str());
    }
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  return statuses;
}

class Report {
 public:
  // Reads path with HDFlib and adds its entry; with truncate, also every
  // checked prefix of it.
  void Add(const std::string& name, const char* format, const char* intent, const fs::path& path,
           bool truncate) {
    const std::int32_t status = HDF_Read(path.c_str());
    std::ostringstream entry;
    entry << "{\"name\":" << Json(name) << ",\"path\":" << Json(path.string())
          << ",\"format\":" << Json(format) << ",\"intent\":" << Json(intent)
          << ",\"status\":" << status << ",\"verdict\":" << Json(Verdict(status))
          << ",\"error\":" << Json(HDF_LastErrorText());
    THDFInfos infos;
    if (HDF_GetInfos(status, &infos) == HDF_OK) {
      entry << ",\"infos\":{\"format\":" << Json(infos.Format == HDF_FORMAT_HDF ? "hdf" : "idd")
            << ",\"version\":" << infos.Version << ",\"file_size\":" << infos.FileSize
            << ",\"file_flags\":" << infos.FileFlags << ",\"data_size\":" << infos.DataSize
            << ",\"blocks\":[";
      for (std::uint16_t i = 0; i < infos.BlockCount; ++i) {
        const THDFBlock& block = infos.Blocks[i];
        entry << (i ? "," : "") << "{\"kind\":" << unsigned{block.Kind}
              << ",\"flags\":" << unsigned{block.Flags} << ",\"version\":" << block.Version
              << ",\"tag\":" << block.Tag << ",\"offset\":" << block.Offset
              << ",\"size\":" << block.Size << ",\"data\":\""
              << Hex(HDF_BlockData(&block), block.Size) << "\"}";
      }
      entry << "]}";
    }
    if (truncate) {
      entry << ",\"truncations\":[";
      bool first = true;
      for (const auto& [length, prefixStatus] : ReadTruncatedCopies(path)) {
        entry << (first ? "" : ",") << "{\"length\":" << length << ",\"status\":" << prefixStatus
              << ",\"verdict\":" << Json(Verdict(prefixStatus)) << "}";
        first = false;
      }
      entry << "]";
    }
    entry << "}";
    entries_.push_back(entry.str());
  }

  void Print(std::ostream& out) const {
    out << "{\"files\":[\n";
    for (std::size_t i = 0; i < entries_.size(); ++i)
      out << entries_[i] << (i + 1 < entries_.size() ? ",\n" : "\n");
    out << "]}\n";
  }

 private:
  std::vector<std::string> entries_;
};

std::vector<Case> MadeFiles() {
  std::vector<Case> cases;
  for (const Format format : {Format::kHdf, Format::kIdd}) {
    const char* name = format == Format::kHdf ? "hdf" : "idd";
    const auto made = [&](const std::string& what, const File& file) {
      cases.push_back({name + std::string("-") + what, name, "read", hdflib::Encode(file)});
    };
    made("worked-example", WorkedExample(format));
    made("0-blocks", File{format, 0, {}});
    made("1-block", File{format, 0x10, {TableBlock(9)}});
    made("16-blocks", ManyBlocks(format, 16));
    made("empty-data", EmptyData(format));
    made("odd-sizes", OddSizes(format));
    made("table-first", TableFirst(format));
    made("table-last", TableLast(format));
    made("table-twice", TableTwice(format));
    made("high-values", HighValues(format));
    made("large-block", LargeBlock(format));
    cases.push_back({name + std::string("-17-blocks"), name, "not-compared",
                     hdflib::Encode(ManyBlocks(format, 17))});
  }
  for (const char* placement : {"reversed", "gap", "overlapping", "shared"}) {
    cases.push_back(
        {std::string("hdf-payloads-") + placement, "hdf", "read", HdfHandPlaced(placement)});
  }

  struct Damage {
    const char* name;
    const char* intent;
    Patch patch;
  };
  const std::size_t hdfArea = HdfEntryAt(kBaseBlocks);
  const std::vector<Damage> hdfDamage{
      {"magic-high-bit-stripped", "refused", StripHighBit(0)},
      {"magic-line-ends-converted", "refused", EraseByte(6)},
      {"version-0", "refused", HdfField16(8, 0)},
      {"version-2", "refused", HdfField16(8, 2)},
      {"file-size-too-large", "refused", HdfFileSizeBy(+1)},
      {"file-size-too-small", "refused", HdfFileSizeBy(-1)},
      {"byte-after-the-end", "refused", Append({0x00})},
      {"offset-in-header", "refused", HdfField32(HdfEntryAt(0) + 8, 0)},
      {"offset-in-directory", "refused",
       HdfField32(HdfEntryAt(1) + 8, static_cast<std::uint32_t>(hdfArea - 1))},
      {"offset-beyond-the-end", "refused", HdfField32(HdfEntryAt(2) + 8, 0x7FFFFFFF)},
      {"offset-wraps", "refused", HdfField32(HdfEntryAt(2) + 8, 0xFFFFFFFF)},
      {"payload-beyond-the-end", "refused", HdfField32(HdfEntryAt(2) + 12, 6)},
      {"size-wraps", "refused", HdfField32(HdfEntryAt(0) + 12, 0xFFFFFFFF)},
      {"header-checksum", "not-compared", FlipByte(20)},
      {"directory-checksum", "not-compared", FlipByte(HdfEntryAt(1) + 4)},
      {"payload-checksum", "not-compared", FlipByteFromEnd(1)},
  };
  const std::vector<Damage> iddDamage{
      {"magic-high-bit-stripped", "refused", StripHighBit(0)},
      {"magic-line-ends-converted", "refused", EraseByte(6)},
      {"version-0", "refused", IddHeader16(8, 0)},
      {"version-2", "refused", IddHeader16(8, 2)},
      {"reserved-not-0", "refused", IddHeader16(10, 1)},
      {"unknown-record", "refused", IddRecordType(1, "BLCX")},
      {"lower-case-record", "refused", IddRecordType(2, "blck")},
      {"no-end-record", "refused", [](Bytes& b) { b.resize(IddRecordAt(b, kBaseBlocks)); }},
      {"end-counts-more-blocks", "refused", IddEndFieldBy(4, +1)},
      {"end-counts-fewer-blocks", "refused", IddEndFieldBy(4, -1)},
      {"end-file-size-too-large", "refused", IddEndFieldBy(8, +1)},
      {"end-file-size-too-small", "refused", IddEndFieldBy(8, -1)},
      {"byte-after-the-end", "refused", Append({0x00})},
      {"byte-after-the-end-counted", "refused",
       [](Bytes& b) {
         b.push_back(0x00);
         Put32(b, IddRecordAt(b, kBaseBlocks) + 8, static_cast<std::uint32_t>(b.size()));
         ResealIddEnd(b, kBaseBlocks);
       }},
      {"second-end-record", "refused",
       [](Bytes& b) {
         const std::size_t end = IddRecordAt(b, kBaseBlocks);
         const Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(end), b.end());
         b.insert(b.end(), copy.begin(), copy.end());
         for (const std::size_t at : {end, end + kIddEndSize}) {
           Put32(b, at + 8, static_cast<std::uint32_t>(b.size()));
           Reseal(b, at, at + 12, at + kIddEndSize);
         }
       }},
      {"payload-past-the-end", "refused", IddPayloadSize(2, 100)},
      {"payload-size-wraps", "refused", IddPayloadSize(1, 0xFFFFFFFF)},
      {"header-checksum", "not-compared", FlipByte(16)},
      {"record-checksum", "not-compared", [](Bytes& b) { b.at(IddRecordAt(b, 1) + 16) ^= 0x01; }},
      {"payload-checksum", "not-compared",
       [](Bytes& b) { b.at(IddRecordAt(b, 1) + kIddRecordHeaderSize) ^= 0x01; }},
      {"end-checksum", "not-compared", FlipByteFromEnd(1)},
  };
  for (const Damage& damage : hdfDamage) {
    cases.push_back({std::string("hdf-") + damage.name, "hdf", damage.intent,
                     Patched(HdfBase(), damage.patch)});
  }
  for (const Damage& damage : iddDamage) {
    cases.push_back({std::string("idd-") + damage.name, "idd", damage.intent,
                     Patched(IddBase(), damage.patch)});
  }
  return cases;
}

int Run(const fs::path& output, const fs::path& samples) {
  fs::create_directories(output);
  Report report;

  std::vector<fs::path> sampleFiles;
  for (const fs::directory_entry& entry : fs::directory_iterator(samples)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".hdf" || extension == ".idd"))
      sampleFiles.push_back(entry.path());
  }
  std::sort(sampleFiles.begin(), sampleFiles.end());
  if (sampleFiles.empty()) throw std::runtime_error("no sample files in " + samples.string());
  for (const fs::path& path : sampleFiles) {
    const std::string format = path.extension().string().substr(1);
    report.Add("sample " + path.filename().string(), format == "hdf" ? "hdf" : "idd", "read", path,
               true);
  }

  for (const Case& made : MadeFiles()) {
    const fs::path path = output / (made.name + "." + made.format);
    WriteBytes(path, made.bytes);
    report.Add(made.name, made.format, made.intent, path, std::string(made.intent) == "read");
  }
  report.Print(std::cout);
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " OUTPUT-FOLDER SAMPLE-FOLDER\n";
    return 2;
  }
  try {
    return Run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << "\n";
    return 1;
  }
}
