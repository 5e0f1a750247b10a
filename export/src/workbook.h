// The provider table as an Office Open XML workbook (.xlsx).
#pragma once

#include <cstdint>
#include <string>

namespace tablora {

// Writes the table in the size bytes at data as a workbook to the file at
// path, which is created or emptied: one sheet, "Providers", with the CSV's
// header and rows, every cell a text cell. The header row is bold and
// frozen, and every column wide enough for its text. Rows are written as
// they are made (constant memory); the library's scratch files are
// unnamed. The caller checks the table against MaxWorkbookRecords first.
// Raises EInOutError.
void WriteWorkbook(const std::string& path, const std::uint8_t* data,
                   std::uint32_t size);

}  // namespace tablora
