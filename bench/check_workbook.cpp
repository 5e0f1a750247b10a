// check-workbook FILE RECORDS: the check of any workbook (CheckWorkbook:
// every part, its CRC-32 and its XML, the sheet's rows), alone, so that
// bench/workbook.sh can show what it costs.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tablora/export_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: check-workbook FILE RECORDS\n", stderr);
    return 2;
  }
  try {
    tablora::CheckWorkbook(argv[1], std::strtoull(argv[2], nullptr, 10));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "check-workbook: %s\n", error.what());
    return 1;
  }
  return 0;
}
