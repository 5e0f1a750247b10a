// The provider table as an Office Open XML workbook (.xlsx).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tablora {

// Writes the table in the size bytes at data as a workbook to the file at
// path, which is created or emptied: one sheet, "Providers", with the CSV's
// header and rows, every cell a text cell. The header row is bold and
// frozen, and every column wide enough for its text.
//
// libxlsxwriter makes the workbook's frame (every part, the sheet with its
// header and its last row) in a scratch folder of this save's own
// (tablora/scratch_folder.h), which is checked whole (CheckWorkbook); the
// rows between are then written into its sheet as the frame is copied to
// path, compressed as fast as zlib goes, and the file at path is checked
// whole too. The caller checks the table against kMaxWorkbookRecords
// first. Raises EScratchFolderError where the scratch folder fails, else
// EInOutError, with the system's error where one made the workbook fail.
void WriteWorkbook(const std::string& path, const std::uint8_t* data, std::uint32_t size);

// The sheet's part, and every part of a workbook of ours, in the order
// libxlsxwriter writes them.
inline constexpr char kWorkbookSheetPart[] = "xl/worksheets/sheet1.xml";
const std::vector<std::string>& WorkbookParts();

// Takes a part's bytes as they are unzipped, then a call with none at its
// end; raises EInOutError for what is wrong in them.
using PartReader = std::function<void(const char* data, std::size_t size)>;

// Raises EInOutError unless the zip file at path has exactly the parts of
// WorkbookParts(), each once, complete and with its CRC-32 intact, and
// every part but the sheet well-formed XML. The sheet goes to readSheet.
void CheckWorkbookParts(const std::string& path, const PartReader& readSheet);

// Raises the error that a workbook is not complete, for the reason why.
[[noreturn]] void WorkbookIncomplete(const std::string& why);

}  // namespace tablora
