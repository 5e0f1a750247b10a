// Saving the provider table: its format writes into a SaveFile, which
// knows nothing of it.
#include "tablora/export_table.h"

#include <memory>

#include "csv_formatter.h"
#include "tablora/file_ops.h"
#include "workbook.h"

namespace tablora {
namespace {

// The size of the pieces of CSV text handed to the save.
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

// Refuses a table that cannot be written in its format, before anything is
// opened.
void CheckFormat(const std::uint8_t* data, std::uint32_t size, const SaveOptions& options) {
  if (options.format != TableFormat::kWorkbook) return;
  const std::size_t records = TableRecordCount(data, size);
  if (records <= kMaxWorkbookRecords) return;
  throw EInOutError(InOutErrc::kTooLarge,
                    "the table has " + std::to_string(records) + " records, more than the " +
                        std::to_string(kMaxWorkbookRecords) + " a worksheet holds: save it as CSV");
}

void SaveTable(SaveFile& save, const std::uint8_t* data, std::uint32_t size,
               const SaveOptions& options) {
  if (options.format == TableFormat::kWorkbook) {
    if (save.ToTerminal())
      throw EInOutError(InOutErrc::kTerminal, "A workbook is not written to a terminal");
    WriteWorkbook(save.ContentName(), data, size);
  } else {
    const auto buffer = std::unique_ptr<char[]>(new char[kWriteBufferSize]);  // left unset
    CsvFormatter formatter(data, size);
    while (const std::size_t length = formatter.Fill(buffer.get(), kWriteBufferSize))
      save.Write(buffer.get(), length);
  }
  save.Commit();
}

}  // namespace

void WriteTable(int fd, const std::uint8_t* data, std::uint32_t size, const SaveOptions& options) {
  CheckFormat(data, size, options);
  SaveFile save(fd, "-", options);
  SaveTable(save, data, size, options);
}

void ExportTable(const std::string& fileName, const THDFBlock& block, const SaveOptions& options) {
  ExportTable(fileName, block, options, SystemFileOps());
}

void ExportTable(const std::string& fileName, const THDFBlock& block, const SaveOptions& options,
                 FileOps& ops) {
  const std::uint8_t* const data = HDF_BlockData(&block);
  CheckFormat(data, block.Size, options);
  SaveFile save(fileName, options, ops);
  SaveTable(save, data, block.Size, options);
}

}  // namespace tablora
