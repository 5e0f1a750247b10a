// check-workbook FILE RECORDS: the check of any workbook (CheckWorkbook:
// every part, its CRC-32 and its XML, the sheet's rows), alone, so that
// bench/workbook.sh can show what it costs. The file is read into memory
// first, as the check reads a stream's workbook.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>

#include "tablora/export_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: check-workbook FILE RECORDS\n", stderr);
    return 2;
  }
  try {
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) throw std::runtime_error("cannot open the file");
    tablora::MemorySink content;
    const auto buffer = std::make_unique<char[]>(1 << 20);
    while (file.read(buffer.get(), 1 << 20) || file.gcount() > 0)
      content.Write(buffer.get(), static_cast<std::size_t>(file.gcount()));
    tablora::CheckWorkbook(content, std::strtoull(argv[2], nullptr, 10));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "check-workbook: %s\n", error.what());
    return 1;
  }
  return 0;
}
