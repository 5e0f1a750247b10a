// The provider table of a table block as CSV text or as a workbook, written
// into any content sink: saved to a file, written through a descriptor, or
// kept in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "HDFlib.h"
#include "tablora/content_sink.h"
#include "tablora/save_file.h"

namespace tablora {

inline constexpr std::uint32_t ProviderRecordSize = 16;
inline constexpr char kCsvHeader[] = "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3";

// How the CSV lines are made, always to the same text: by table on every
// processor, or with the byte shuffles of SSSE3 (x86-64 processors from
// 2006 on), several times as fast. kFastest, what every save uses, is the
// fastest this processor has.
enum class CsvMethod { kFastest, kTable, kShuffles };

// Whether this processor can make lines by method.
bool CsvMethodSupported(CsvMethod method);

// The number of records before the first end marker: the table's rows.
// A null data pointer counts as an empty table.
std::size_t TableRecordCount(const std::uint8_t* data, std::uint32_t size);

// The CSV text of the provider table in the size bytes at data, as one
// string (for small tables; large ones go to a file through WriteTable). A
// null data pointer counts as an empty table. Throws std::invalid_argument
// for a method this processor lacks.
std::string FormatTable(const std::uint8_t* data, std::uint32_t size,
                        CsvMethod method = CsvMethod::kFastest);

// The CSV lines of count records of the table at data, from the record
// numbered first (from 0), labelled as in the whole table's CSV, without
// its header: a part of what FormatTable gives, for a view that shows a
// few rows of a large table at a time. No record among them may be an end
// marker (they lie below TableRecordCount).
std::string FormatTableLines(const std::uint8_t* data, std::size_t first, std::size_t count);

// The forms a saved table takes: CSV text, or an Office Open XML workbook
// (.xlsx) whose cells hold the CSV's fields as text.
enum class TableFormat { kCsv, kWorkbook };

// The most records a workbook holds: a worksheet has 1,048,576 rows, one of
// them the header.
inline constexpr std::size_t kMaxWorkbookRecords = 1048575;

// Raises EInOutError unless the workbook in content is whole: a zip of our
// parts whose sheet is well formed XML, with the header and then `records`
// rows of nine text cells.
void CheckWorkbook(ContentSink& content, std::size_t records);

// Raises EInOutError unless the provider table in the size bytes at data
// can be written in format: a workbook holds kMaxWorkbookRecords at most.
void CheckFormat(const std::uint8_t* data, std::uint32_t size, TableFormat format);

// Writes the provider table in the size bytes at data in format into sink,
// which is empty (a workbook is read back from it whole: tablora/
// workbook.h's checks). The format is checked first (CheckFormat). Raises
// EInOutError: the sink's own where the sink failed, "Not enough memory"
// where memory ran out.
void WriteTableContent(ContentSink& sink, const std::uint8_t* data, std::uint32_t size,
                       TableFormat format);

// How the table is saved: in which format, and as the save is asked to
// (the file the table was read from, which is never replaced or written
// to; how long a stream's reader may keep it waiting).
struct SaveOptions : SaveFileOptions {
  TableFormat format = TableFormat::kCsv;
};

// Writes the provider table in options.format to the open descriptor fd
// (for example standard output), which stays open. A workbook is made in
// memory first, checked, then written through, and never written to a
// terminal. Raises EInOutError, and ESameFileError when fd is open on
// options.source.
void WriteTable(int fd, const std::uint8_t* data, std::uint32_t size,
                const SaveOptions& options = {});

// Saves the provider table held in block's data to the file fileName in
// options.format, as SaveFile saves (tablora/save_file.h): an existing file
// is replaced only by the complete table, and keeps its content on any
// failure. A table too large for a workbook is refused before anything is
// opened. Raises EInOutError.
void ExportTable(const std::string& fileName, const THDFBlock& block,
                 const SaveOptions& options = {});

// The same with the file operations of ops, for tests.
void ExportTable(const std::string& fileName, const THDFBlock& block, const SaveOptions& options,
                 FileOps& ops);

}  // namespace tablora
