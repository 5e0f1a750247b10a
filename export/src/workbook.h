// The provider table as an Office Open XML workbook (.xlsx).
#pragma once

#include <cstdint>
#include <string>

namespace tablora {

// Writes the table in the size bytes at data as a workbook to the file at
// path, which is created or emptied: one sheet, "Providers", with the CSV's
// header and rows, every cell a text cell. The header row is bold and
// frozen, and every column wide enough for its text. Rows are written as
// they are made (constant memory), through scratch files that libxlsxwriter
// makes with its tmpfileplus in the folder WorkbookScratchFolder() names
// (else the working folder), each removed as soon as it is open (POSIX) or
// when it is closed (Windows). It writes them without checking, so the
// workbook is read back before this returns (CheckWorkbook). The caller
// checks the table against kMaxWorkbookRecords first. Raises EInOutError,
// with the system's error where one made the workbook fail.
void WriteWorkbook(const std::string& path, const std::uint8_t* data, std::uint32_t size);

}  // namespace tablora
