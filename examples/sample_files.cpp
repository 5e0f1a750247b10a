/*
 * Builds four small files in memory and writes them to a folder. Records become table bytes in
 * ProviderTable, the block helpers wrap those bytes with a kind and a tag, and one function per
 * sample puts the blocks in order. WriteSampleFiles then hands each finished File to the writer
 * under its fixed name.
 */
#include "sample_files.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "hdflib/writer.h"
#include "tablora/import_table.h"

namespace tablora::examples {

namespace {

using Bytes = std::vector<std::uint8_t>;
using hdflib::Block;
using hdflib::File;
using hdflib::Format;

using tablora::TableBlockKind;
using tablora::TableBlockTag;

// Must differ from TableBlockKind: NoTable also uses it as the wrong kind for a table.
constexpr std::uint8_t kSettingsKind = 2;
constexpr std::uint32_t kSettingsTag = 0x100000;
constexpr std::uint8_t kNoteKind = 3;
constexpr std::uint32_t kNoteTag = 0x180000;

// A provider record: eight 16-bit words, as its CSV line shows them.
using Record = std::array<std::uint16_t, 8>;

// A provider table: its records, each word stored high byte first, an end
// marker record starting with endMarker twice, then a few bytes that are
// not part of the table.
Bytes ProviderTable(std::initializer_list<Record> records, std::uint8_t endMarker) {
  Bytes table;
  for (const Record& record : records) {
    for (const std::uint16_t word : record) {
      // The word 0x1120 is stored as 0x11, then 0x20.
      table.push_back(static_cast<std::uint8_t>(word >> 8));
      table.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
  }
  table.insert(table.end(), {endMarker, endMarker});
  // Two marker bytes and 14 zeros fill one 16-byte record. Three records thus give 48 + 16 bytes,
  // and the tail below makes 68, which is no whole number of records.
  table.insert(table.end(), 14, 0x00);
  table.insert(table.end(), {0x5A, 0xA5, 0x5A, 0xA5});
  return table;
}

Block TableBlock(Bytes table) {
  return Block{TableBlockKind, TableBlockTag, std::move(table), 0x00, 1};
}

Block SettingsBlock() {
  return Block{
      kSettingsKind, kSettingsTag, {0x01, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00}, 0x00, 2};
}

// The text's bytes go in without a terminating null.
Block NoteBlock(const std::string& text) {
  return Block{kNoteKind, kNoteTag, Bytes(text.begin(), text.end()), 0x00, 1};
}

// With 0x00 as the marker, the first byte of each record here equals it too; only the second byte,
// 0x01 or 0x02, tells a record from the end.
File TableSecond() {
  const Bytes table = ProviderTable(
      {
          {0x0001, 0x0001, 0x0200, 0x1120, 0x0010, 0x0000, 0x0000, 0x0003},
          {0x0001, 0x0003, 0x0200, 0x1121, 0x0012, 0x0000, 0x0000, 0x0004},
          {0x0002, 0x0001, 0x0300, 0x0F80, 0x0020, 0x0001, 0x0000, 0x0007},
      },
      0x00);
  return File{Format::kHdf,
              0x00000001,
              {SettingsBlock(), TableBlock(table), NoteBlock("table-second sample")}};
}

File Providers() {
  const Bytes table = ProviderTable(
      {
          {0x0001, 0x0001, 0x0300, 0x1234, 0x0010, 0x0000, 0x0000, 0x0001},
          {0x0001, 0x0002, 0x0400, 0x0A0B, 0x0011, 0x0000, 0x0000, 0x0005},
          {0x0001, 0x0002, 0x0500, 0x17FF, 0x0021, 0x0000, 0x0000, 0x000A},
          {0x0002, 0x0001, 0x0100, 0xFF00, 0x0030, 0x0001, 0x0000, 0x000C},
      },
      0xFF);
  return File{Format::kIdd, 0x00000002, {TableBlock(table), NoteBlock("providers sample")}};
}

// Both lookalikes hold well-formed table bytes, but one has its tag replaced and the other its
// kind, so a reader must compare both fields to find no table.
File NoTable() {
  const Bytes lookalike =
      ProviderTable({{0x0001, 0x0001, 0x0200, 0x1120, 0x0010, 0x0000, 0x0000, 0x0003}}, 0xFF);
  Block otherTag = TableBlock(lookalike);
  otherTag.tag = 0x150000;
  Block otherKind = TableBlock(lookalike);
  otherKind.kind = kSettingsKind;
  return File{Format::kHdf, 0x00000000, {SettingsBlock(), otherTag, otherKind}};
}

// The tables differ in length and content, two records against three, so the output shows which
// one was read.
File TwoTables() {
  const Bytes first = ProviderTable(
      {
          {0x0001, 0x0001, 0x0100, 0x1000, 0x0010, 0x0000, 0x0000, 0x0001},
          {0x0001, 0x0002, 0x0100, 0x1001, 0x0010, 0x0000, 0x0000, 0x0002},
      },
      0xFF);
  const Bytes last = ProviderTable(
      {
          {0x0003, 0x0001, 0x0600, 0x2000, 0x0040, 0x0000, 0x0000, 0x0011},
          {0x0003, 0x0002, 0x0600, 0x2001, 0x0040, 0x0000, 0x0000, 0x0012},
          {0x0003, 0x0003, 0x0700, 0x2002, 0x0041, 0x0002, 0x0000, 0x0013},
      },
      0xFF);
  return File{Format::kHdf, 0x00000001, {TableBlock(first), SettingsBlock(), TableBlock(last)}};
}

}  // namespace

std::vector<std::string> WriteSampleFiles(const std::string& folder) {
  const std::pair<const char*, File> samples[] = {
      {"table-second.hdf", TableSecond()},
      {"providers.idd", Providers()},
      {"no-table.hdf", NoTable()},
      {"two-tables.hdf", TwoTables()},
  };
  std::vector<std::string> names;
  for (const auto& [name, file] : samples) {
    // An exception here ends the loop: files written earlier stay, and no names are returned.
    hdflib::WriteFile(folder + "/" + name, file);
    names.emplace_back(name);
  }
  return names;
}

}  // namespace tablora::examples
