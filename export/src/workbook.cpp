// Writing the workbook with libxlsxwriter.
#include "workbook.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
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
// says the same: while it works, the C library's stderr is a stream that
// discards them. That takes no descriptor, so it holds when none is left,
// and leaves descriptor 2 as it is for the rest of the program.
class QuietStandardError {
 public:
  QuietStandardError() {
    cookie_io_functions_t discard{};
    discard.write = [](void*, const char*, std::size_t size) -> ssize_t {
      return static_cast<ssize_t>(size);
    };
    quiet_ = fopencookie(nullptr, "w", discard);
    if (quiet_ != nullptr) stderr = quiet_;
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError() {
    if (quiet_ == nullptr) return;
    stderr = saved_;
    std::fclose(quiet_);
  }

 private:
  std::FILE* const saved_ = stderr;
  std::FILE* quiet_ = nullptr;
};

// The folder of libxlsxwriter's scratch files: $TMPDIR, else /tmp, as its
// tmpfileplus chooses (its last resort, the working folder, aside).
std::string ScratchFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// Whether a system error is the cause of a failure that libxlsxwriter met:
// a full disk or a size limit, too few descriptors, no memory, ...
bool IsCause(int systemError) {
  switch (systemError) {
    case ENOSPC: case EDQUOT: case EFBIG: case EMFILE: case ENFILE:
    case ENOMEM: case EIO: case EROFS: case EACCES: case EPERM:
      return true;
    default:
      return false;
  }
}

// What kept libxlsxwriter from making a workbook whose scratch files took
// `bytes`, asked of the system afterwards, since the library does not say
// (errno holds whatever its last call left): too few descriptors for its
// files, too little room in the scratch folder, a file size limit below
// them. 0 when none of these.
int LikelyCause(std::uint64_t bytes) {
  // The workbook's file, the sheet's scratch file and one for each part.
  int fds[3];
  int open = 0;
  int cause = 0;
  for (int& fd : fds) {
    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      cause = errno;
      break;
    }
    ++open;
  }
  for (int i = 0; i < open; ++i) close(fds[i]);
  if (cause == EMFILE || cause == ENFILE) return cause;
  struct statvfs space {};
  if (statvfs(ScratchFolder().c_str(), &space) == 0 &&
      std::uint64_t{space.f_bavail} * space.f_frsize < bytes)
    return ENOSPC;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < bytes)
    return EFBIG;
  return 0;
}

// Makes a failure of libxlsxwriter an EInOutError: with the system's error
// where there was one, else with the library's own words.
[[noreturn]] void Fail(lxw_error error, int systemError) {
  if (!IsCause(systemError)) systemError = LikelyCause(0);
  if (systemError != 0) throw EInOutError(systemError);
  throw EInOutError(EIO, std::string("Cannot make the workbook: ") +
                             lxw_strerror(error));
}

// The workbook under construction, closed (and so written) by Close(), or
// freed unwritten if an error comes first.
class Workbook {
 public:
  explicit Workbook(const std::string& path) {
    std::string folder = ScratchFolder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder.data();
    options.use_zip64 = LXW_FALSE;
    workbook_ = workbook_new_opt(path.c_str(), &options);
    if (workbook_ == nullptr) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook() {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
  }

  lxw_workbook* Get() const { return workbook_; }

  void Close() {
    const lxw_error error = workbook_close(std::exchange(workbook_, nullptr));
    if (error != LXW_NO_ERROR) Fail(error, errno);
  }

 private:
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
    const int cause = IsCause(errno) ? errno : LikelyCause(0);
    throw EInOutError(cause != 0 ? cause : EIO);
  }
  const long size = std::ftell(file);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// Writes the workbook; the bytes of its sheet's scratch file.
std::uint64_t WriteSheet(const std::string& path, const std::uint8_t* data,
                         std::size_t records) {
  Workbook workbook(path);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.Get(), kSheetName);
  lxw_format* bold = workbook_add_format(workbook.Get());
  if (sheet == nullptr || bold == nullptr) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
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
  const std::uint64_t scratchBytes = CheckScratch(sheet->optimize_tmpfile);
  workbook.Close();
  return scratchBytes;
}

}  // namespace

bool WorkbooksSupported() { return true; }

void WriteWorkbook(const std::string& path, const std::uint8_t* data,
                   std::uint32_t size) {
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
    if (const int cause = LikelyCause(2 * scratchBytes)) throw EInOutError(cause);
    throw;
  }
}

}  // namespace tablora
