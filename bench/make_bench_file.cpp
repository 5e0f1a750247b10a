// make-bench-file OUT.hdf OUT.bin [RECORDS]: writes an HDF file whose provider
// table holds RECORDS records (default 4194304, i.e. 64 MiB) and, for
// comparison, the table's bytes alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "hdflib/writer.h"
#include "tablora/import_table.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make-bench-file OUT.hdf OUT.bin [RECORDS]\n");
    return 2;
  }
  const std::size_t records = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 4194304;
  try {
    hdflib::Block table;
    table.kind = tablora::TableBlockKind;
    table.tag = tablora::TableBlockTag;
    table.data.resize(records * 16);
    std::mt19937 random(20031105);
    for (std::size_t at = 0; at < table.data.size(); ++at)
      table.data[at] = static_cast<std::uint8_t>(random());
    // No record is an end marker, so the whole table is exported.
    for (std::size_t at = 0; at < table.data.size(); at += 16) table.data[at] = 0x01;

    hdflib::WriteFile(argv[1], {hdflib::Format::kHdf, 0, {table}});
    std::ofstream raw(argv[2], std::ios::binary);
    raw.write(reinterpret_cast<const char*>(table.data.data()),
              static_cast<std::streamsize>(table.data.size()));
    if (!raw.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-bench-file: %s\n", error.what());
    return 1;
  }
  return 0;
}
