// make-words-table OUT.hdf: an HDF file whose provider table holds words
// that a spreadsheet reading CSV takes for numbers (0001, 1E10, 00E5, 0E00,
// FFFE), in 300 records, so that the row labels go on past PrFF.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "hdflib/writer.h"
#include "tablora/import_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-words-table OUT.hdf\n");
    return 2;
  }
  hdflib::Block table;
  table.kind = tablora::TableBlockKind;
  table.tag = tablora::TableBlockTag;
  table.version = 1;
  for (std::uint16_t record = 0; record < 300; ++record) {
    for (const std::uint16_t word :
         {std::uint16_t{0x0001}, std::uint16_t{0x1E10}, std::uint16_t{0x00E5},
          std::uint16_t{0xFFFE}, std::uint16_t{0x0E00}, std::uint16_t{0x1234}, record,
          std::uint16_t{0x0A00}}) {
      table.data.push_back(static_cast<std::uint8_t>(word >> 8));
      table.data.push_back(static_cast<std::uint8_t>(word));
    }
  }
  try {
    hdflib::WriteFile(argv[1], {hdflib::Format::kHdf, 0, {table}});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-words-table: %s\n", error.what());
    return 1;
  }
  return 0;
}
