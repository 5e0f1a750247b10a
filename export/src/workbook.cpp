// Writing the workbook with libxlsxwriter.
#include "workbook.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv_formatter.h"
#include "tablora/export_table.h"
#include "workbook_system.h"

namespace tablora {
namespace {

static_assert(kMaxWorkbookRecords + 1 == LXW_ROW_MAX,
              "the header and the records fill a worksheet at most");

constexpr char kSheetName[] = "Providers";
constexpr lxw_col_t kWordColumns = ProviderRecordSize / 2;

// The header's names as the CSV has them, padding included: "Ant ", "CA  ".
std::vector<std::string> HeaderFields() {
  std::vector<std::string> fields;
  std::string_view header = kCsvHeader;
  for (std::size_t comma; (comma = header.find(',')) != std::string_view::npos;
       header.remove_prefix(comma + 1))
    fields.emplace_back(header.substr(0, comma));
  fields.emplace_back(header);
  return fields;
}

// The system's error that made libxlsxwriter fail: errno where it tells,
// else what the system says now; 0 when neither.
int CauseOfFailure(int errorNumber) {
  if (const int cause = WorkbookCauseOf(errorNumber)) return cause;
  return LikelyWorkbookCause(0);
}

// Makes a failure of libxlsxwriter an EInOutError: with the system's error
// where there was one, else with the library's own words.
[[noreturn]] void Fail(lxw_error error, int errorNumber) {
  if (const int cause = CauseOfFailure(errorNumber)) throw EInOutError(cause);
  throw EInOutError(kWorkbookInOutError, std::string("Cannot make the workbook: ") +
                                             XlsxWriterLibrary().lxw_strerror(error));
}

// The workbook under construction, closed (and so written) by Close(), or
// freed unwritten if an error comes first.
class Workbook {
 public:
  explicit Workbook(const std::string& path) {
    std::string folder = WorkbookScratchFolder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder.empty() ? nullptr : folder.data();
    options.use_zip64 = LXW_FALSE;
    workbook_ = lxw_.workbook_new_opt(path.c_str(), &options);
    if (workbook_ == nullptr) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook() {
    if (workbook_ != nullptr) lxw_.lxw_workbook_free(workbook_);
  }

  lxw_workbook* Get() const { return workbook_; }
  const XlsxWriter& Calls() const { return lxw_; }

  void Close() {
    const lxw_error error = lxw_.workbook_close(std::exchange(workbook_, nullptr));
    if (error != LXW_NO_ERROR) Fail(error, errno);
  }

 private:
  const XlsxWriter& lxw_ = XlsxWriterLibrary();
  lxw_workbook* workbook_ = nullptr;
};

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) Fail(error, 0);
}

// The rows went to the sheet's scratch file unchecked: a write that failed
// there (a full folder, a size limit) fails again here, with its cause.
// Returns the file's size.
std::uint64_t CheckScratch(std::FILE* file) {
  if (file == nullptr) return 0;
  errno = 0;
  if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    const int cause = CauseOfFailure(errno);
    throw EInOutError(cause != 0 ? cause : kWorkbookInOutError);
  }
  const long size = std::ftell(file);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// Writes the workbook; the bytes of its sheet's scratch file.
std::uint64_t WriteSheet(const std::string& path, const std::uint8_t* data, std::size_t records) {
  Workbook workbook(path);
  const XlsxWriter& lxw = workbook.Calls();
  lxw_worksheet* sheet = lxw.workbook_add_worksheet(workbook.Get(), kSheetName);
  lxw_format* bold = lxw.workbook_add_format(workbook.Get());
  if (sheet == nullptr || bold == nullptr) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
  lxw.format_set_bold(bold);

  // Columns as wide as their longest text and a little more; the row labels
  // grow by a digit at Pr100, Pr1000, ...
  std::size_t labelLength = 4;
  for (std::size_t count = records; count > 0xFF; count >>= 4) ++labelLength;
  Check(lxw.worksheet_set_column(sheet, 0, 0, static_cast<double>(labelLength) + 2, nullptr));
  Check(lxw.worksheet_set_column(sheet, 1, kWordColumns, 6, nullptr));
  lxw.worksheet_freeze_panes(sheet, 1, 0);

  const std::vector<std::string> header = HeaderFields();
  for (lxw_col_t column = 0; column < header.size(); ++column)
    Check(lxw.worksheet_write_string(sheet, 0, column, header[column].c_str(), bold));

  RowLabel label;
  char text[RowLabel::kRoom + 1];
  for (std::size_t record = 0; record < records; ++record) {
    const auto row = static_cast<lxw_row_t>(record + 1);
    *label.Put(text) = '\0';
    Check(lxw.worksheet_write_string(sheet, row, 0, text, nullptr));
    const std::uint8_t* bytes = data + record * ProviderRecordSize;
    for (lxw_col_t word = 0; word < kWordColumns; ++word) {
      PutHexWord(text, bytes + 2 * word);
      text[4] = '\0';
      Check(lxw.worksheet_write_string(sheet, row, word + 1, text, nullptr));
    }
    label.Advance();
  }
  const std::uint64_t scratchBytes = CheckScratch(sheet->optimize_tmpfile);
  workbook.Close();
  return scratchBytes;
}

}  // namespace

void WriteWorkbook(const std::string& path, const std::uint8_t* data, std::uint32_t size) {
  const std::size_t records = TableRecordCount(data, size);
  std::uint64_t scratchBytes = 0;
  {
    const QuietStandardError quiet;
    scratchBytes = WriteSheet(path, data, records);
  }
  try {
    CheckWorkbook(path, records);
  } catch (const EInOutError&) {
    // The library assembles the sheet once more from its scratch file,
    // unchecked as well: the cause of a broken sheet is asked for.
    if (const int cause = LikelyWorkbookCause(2 * scratchBytes)) throw EInOutError(cause);
    throw;
  }
}

}  // namespace tablora
