// The provider table's content in its format, written into a sink: the
// same for a save and for the page's memory.
#include <memory>
#include <new>
#include <string>

#include "csv_formatter.h"
#include "tablora/export_table.h"
#include "tablora/save_file.h"
#include "workbook.h"

namespace tablora {
namespace {

// The size of the pieces of CSV text handed to the sink.
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

}  // namespace

void CheckFormat(const std::uint8_t* data, std::uint32_t size, TableFormat format) {
  if (format != TableFormat::kWorkbook) return;
  const std::size_t records = TableRecordCount(data, size);
  if (records <= kMaxWorkbookRecords) return;
  throw EInOutError(InOutErrc::kTooLarge,
                    "the table has " + std::to_string(records) + " records, more than the " +
                        std::to_string(kMaxWorkbookRecords) + " a worksheet holds: save it as CSV");
}

void WriteTableContent(ContentSink& sink, const std::uint8_t* data, std::uint32_t size,
                       TableFormat format) {
  CheckFormat(data, size, format);
  try {
    if (format == TableFormat::kWorkbook) return WriteWorkbook(sink, data, size);
    const auto buffer = std::unique_ptr<char[]>(new char[kWriteBufferSize]);  // left unset
    CsvFormatter formatter(data, size);
    while (const std::size_t length = formatter.Fill(buffer.get(), kWriteBufferSize))
      sink.Write(buffer.get(), length);
  } catch (const std::bad_alloc&) {
    throw EInOutError(InOutErrc::kNoMemory);
  }
}

}  // namespace tablora
