// Writing the workbook with libxlsxwriter.
#include "workbook.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "csv_formatter.h"
#include "tablora/export_table.h"

namespace tablora {
namespace {

static_assert(MaxWorkbookRecords + 1 == LXW_ROW_MAX,
              "the header and the records fill a worksheet at most");

constexpr char kSheetName[] = "Providers";
constexpr lxw_col_t kWordColumns = ProviderRecordSize / 2;

// The header's names as the CSV has them, padding included: "Ant ", "CA  ".
std::vector<std::string> HeaderFields() {
  std::vector<std::string> fields;
  std::string_view header = CsvHeader;
  for (std::size_t comma; (comma = header.find(',')) != std::string_view::npos;
       header.remove_prefix(comma + 1))
    fields.emplace_back(header.substr(0, comma));
  fields.emplace_back(header);
  return fields;
}

// libxlsxwriter reports its failures on standard error as well as in its
// results. Its words would stand beside the program's own message, which
// says the same: they are kept off standard error while it works.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// Makes a failure of libxlsxwriter an EInOutError: with the system's error
// where there was one, else with the library's own words.
[[noreturn]] void Fail(lxw_error error, int systemError) {
  if (systemError != 0) throw EInOutError(systemError);
  throw EInOutError(EIO, std::string("Cannot make the workbook: ") +
                             lxw_strerror(error));
}

// The workbook under construction, closed (and so written) by Close(), or
// freed unwritten if an error comes first.
class Workbook {
 public:
  explicit Workbook(const std::string& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;  // the system's, through tmpfile()
    options.use_zip64 = LXW_FALSE;
    workbook_ = workbook_new_opt(path.c_str(), &options);
    if (workbook_ == nullptr) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, ENOMEM);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook() {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
  }

  lxw_workbook* Get() const { return workbook_; }

  void Close() {
    const QuietStandardError quiet;
    errno = 0;
    const lxw_error error = workbook_close(std::exchange(workbook_, nullptr));
    const int systemError = errno;
    if (error != LXW_NO_ERROR) Fail(error, systemError);
  }

 private:
  lxw_workbook* workbook_ = nullptr;
};

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) Fail(error, 0);
}

}  // namespace

bool WorkbooksSupported() { return true; }

void WriteWorkbook(const std::string& path, const std::uint8_t* data,
                   std::uint32_t size) {
  const std::size_t records = TableRecordCount(data, size);
  Workbook workbook(path);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.Get(), kSheetName);
  lxw_format* bold = workbook_add_format(workbook.Get());
  if (sheet == nullptr || bold == nullptr) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, ENOMEM);
  format_set_bold(bold);

  // Columns as wide as their longest text and a little more; the row labels
  // grow by a digit at Pr100, Pr1000, ...
  std::size_t labelLength = 4;
  for (std::size_t count = records; count > 0xFF; count >>= 4) ++labelLength;
  Check(worksheet_set_column(sheet, 0, 0, static_cast<double>(labelLength) + 2, nullptr));
  Check(worksheet_set_column(sheet, 1, kWordColumns, 6, nullptr));
  worksheet_freeze_panes(sheet, 1, 0);

  const std::vector<std::string> header = HeaderFields();
  for (lxw_col_t column = 0; column < header.size(); ++column)
    Check(worksheet_write_string(sheet, 0, column, header[column].c_str(), bold));

  RowLabel label;
  char text[RowLabel::kRoom + 1];
  for (std::size_t record = 0; record < records; ++record) {
    const auto row = static_cast<lxw_row_t>(record + 1);
    *label.Put(text) = '\0';
    Check(worksheet_write_string(sheet, row, 0, text, nullptr));
    const std::uint8_t* bytes = data + record * ProviderRecordSize;
    for (lxw_col_t word = 0; word < kWordColumns; ++word) {
      PutHexWord(text, bytes + 2 * word);
      text[4] = '\0';
      Check(worksheet_write_string(sheet, row, word + 1, text, nullptr));
    }
    label.Advance();
  }
  workbook.Close();
}

}  // namespace tablora
