/*
 * Builds input tables for the export tests, works out the CSV text they should give and reports
 * how results differ. Tables come from hex text or from a seeded generator that avoids end
 * markers. ReferenceCsv formats the same bytes plainly, one word at a time with snprintf, without
 * calling the exporter, so the two can be checked against each other.
 */
#include "export_test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace tablora::test {

Bytes HexBytes(std::string_view text) {
  Bytes bytes;
  // Each step covers two digits and one separator; the last pair needs no separator after it.
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const std::string pair(text.substr(i, 2));
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

LowMemoryTable::LowMemoryTable(const Bytes& bytes) : LowMemoryTable(bytes, bytes.size()) {}

Bytes RandomRecords(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count * 16);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  for (std::size_t record = 0; record < bytes.size(); record += 16) {
    const bool marker =
        bytes[record] == bytes[record + 1] && (bytes[record] == 0x00 || bytes[record] == 0xFF);
    // Changing one byte is enough: the first word becomes 4200 or 42FF, and neither is a marker.
    if (marker) bytes[record] = 0x42;
  }
  return bytes;
}

std::string ReferenceCsv(const Bytes& bytes) {
  std::string csv = "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3\r\n";
  char field[32];
  // Only whole records pass: with 31 bytes, record 1 would need 32, so the loop ends after one
  // line.
  for (std::size_t record = 0; (record + 1) * 16 <= bytes.size(); ++record) {
    const std::uint8_t* words = &bytes[record * 16];
    const unsigned first = words[0] << 8 | words[1];
    if (first == 0x0000 || first == 0xFFFF) break;
    std::snprintf(field, sizeof field, "Pr%02zX", record + 1);
    csv += field;
    for (int word = 0; word < 8; ++word) {
      std::snprintf(field, sizeof field, ",%04X", words[2 * word] << 8 | words[2 * word + 1]);
      csv += field;
    }
    csv += "\r\n";
  }
  return csv;
}

::testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // With both ends given, the search stops at the end of the shorter text. If one text is the
  // start of the other, the reported byte is the shorter one's length.
  const auto [differs, unused] =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const std::size_t at = static_cast<std::size_t>(differs - actual.begin());
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << "texts of " << actual.size() << " and " << expected.size() << " bytes differ at byte "
         << at << ":\n  actual:   \"" << actual.substr(from, 80) << "\"\n  expected: \""
         << expected.substr(from, 80) << "\"";
}

// An empty result means the export threw nothing; exceptions that are not an EInOutError pass
// through to the test.
std::string ExportError(const std::string& fileName, const THDFBlock& block,
                        const SaveOptions& options, FileOps& ops) {
  try {
    ExportTable(fileName, block, options, ops);
  } catch (const EInOutError& error) {
    return error.what();
  }
  return "";
}

bool IsTemporaryName(const std::string& name, const std::string& target) {
  const std::string stem = "." + target + ".";
  // For "out.csv" the stem is ".out.csv.", 9 characters, so the name must have 15; the last six
  // may be anything.
  return name.size() == stem.size() + 6 && name.starts_with(stem);
}

}  // namespace tablora::test
