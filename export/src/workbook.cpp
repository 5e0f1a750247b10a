// Writing the workbook: its frame with libxlsxwriter, its rows into the
// copy that becomes the file.
#include "workbook.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv_formatter.h"
#include "tablora/export_table.h"
#include "tablora/scratch_folder.h"
#include "workbook_system.h"

namespace tablora {
namespace {

static_assert(kMaxWorkbookRecords + 1 == LXW_ROW_MAX,
              "the header and the records fill a worksheet at most");

constexpr char kSheetName[] = "Providers";
constexpr char kFrameName[] = "frame.xlsx";
constexpr lxw_col_t kWordColumns = ProviderRecordSize / 2;
// The frame's sheet holds two rows: read whole, it stays small.
constexpr std::size_t kMaxFrameSheetSize = std::size_t{1} << 20;
// The rows' compression: zlib's fastest, some 25% larger than its default
// and about half the time, which the sheet's size makes most of the
// workbook's.
constexpr int kSheetCompression = 1;
constexpr std::size_t kRowsBufferSize = std::size_t{256} << 10;
constexpr std::size_t kCopySize = std::size_t{64} << 10;
// What the frame's files take at most in the scratch folder: less room
// there than this explains a frame that came out broken.
constexpr std::uint64_t kFrameRoom = std::uint64_t{64} << 10;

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

// The system's error that made a library fail: errno where it tells, else
// what the system says now about the folder that the files went to; 0 when
// neither.
int CauseOfFailure(int errorNumber, const std::string& folder, std::uint64_t bytes) {
  if (const int cause = WorkbookCauseOf(errorNumber)) return cause;
  return LikelyWorkbookCause(folder, bytes);
}

// Whether a cause is the folder's rather than the process's own (too few
// descriptors, too little memory).
bool FolderIsAtFault(int cause) {
  return cause != 0 && cause != kWorkbookNoMemory && !IsDescriptorShortage(cause);
}

// ---------------------------------------------------------------------------
// The frame

// Raises the failure whose cause (an errno value) is known: the scratch
// folder's where the folder is at fault, else the workbook's own. Returns
// where no cause is known.
void RaiseCause(ScratchFolder& scratch, int cause) {
  if (FolderIsAtFault(cause)) scratch.Fail(SystemError(cause));
  if (cause != 0) throw EInOutError(SystemError(cause));
}

// The frame under construction, closed (and so written) by Close(), or
// freed unwritten if an error comes first. Every failure is raised as the
// scratch folder's, except those of the process itself.
class Frame {
 public:
  Frame(ScratchFolder& scratch, const std::string& path) : scratch_(scratch) {
    const std::string folder = LibraryFolderName(scratch.Path());
    if (folder.empty()) scratch.Fail(SystemError(kWorkbookBadName));
    std::vector<char> tmpdir(folder.begin(), folder.end());
    tmpdir.push_back('\0');
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_FALSE;
    workbook_ = lxw_.workbook_new_opt(path.c_str(), &options);
    if (workbook_ == nullptr) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() {
    if (workbook_ != nullptr) lxw_.lxw_workbook_free(workbook_);
  }

  lxw_workbook* Get() const { return workbook_; }
  const XlsxWriter& Calls() const { return lxw_; }

  void Close() {
    const lxw_error error = lxw_.workbook_close(std::exchange(workbook_, nullptr));
    if (error != LXW_NO_ERROR) Fail(error, errno);
  }

  void Check(lxw_error error) const {
    if (error != LXW_NO_ERROR) Fail(error, 0);
  }

  [[noreturn]] void Fail(lxw_error error, int errorNumber) const {
    RaiseCause(scratch_, CauseOfFailure(errorNumber, scratch_.Path(), kFrameRoom));
    throw EInOutError(InOutErrc::kLibraryFailed,
                      std::string("Cannot make the workbook: ") + lxw_.lxw_strerror(error));
  }

 private:
  ScratchFolder& scratch_;
  const XlsxWriter& lxw_ = XlsxWriterLibrary();
  lxw_workbook* workbook_ = nullptr;
};

// Writes the frame of the workbook to path: every part, the sheet with its
// header and, for a table that has records, its last row, which gives the
// sheet its dimension.
void WriteFrame(ScratchFolder& scratch, const std::string& path, const std::uint8_t* data,
                std::size_t records) {
  Frame frame(scratch, path);
  const XlsxWriter& lxw = frame.Calls();
  lxw_worksheet* sheet = lxw.workbook_add_worksheet(frame.Get(), kSheetName);
  lxw_format* bold = lxw.workbook_add_format(frame.Get());
  if (sheet == nullptr || bold == nullptr) frame.Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
  lxw.format_set_bold(bold);

  // Columns as wide as their longest text and a little more; the row labels
  // grow by a digit at Pr100, Pr1000, ...
  std::size_t labelLength = 4;
  for (std::size_t count = records; count > 0xFF; count >>= 4) ++labelLength;
  frame.Check(lxw.worksheet_set_column(sheet, 0, 0, static_cast<double>(labelLength) + 2, nullptr));
  frame.Check(lxw.worksheet_set_column(sheet, 1, kWordColumns, 6, nullptr));
  lxw.worksheet_freeze_panes(sheet, 1, 0);

  const std::vector<std::string> header = HeaderFields();
  for (lxw_col_t column = 0; column < header.size(); ++column)
    frame.Check(lxw.worksheet_write_string(sheet, 0, column, header[column].c_str(), bold));

  if (records > 0) {
    RowLabel label;
    for (std::size_t record = 1; record < records; ++record) label.Advance();
    char text[RowLabel::kRoom + 1];
    *label.Put(text) = '\0';
    const auto row = static_cast<lxw_row_t>(records);
    frame.Check(lxw.worksheet_write_string(sheet, row, 0, text, nullptr));
    const std::uint8_t* bytes = data + (records - 1) * ProviderRecordSize;
    for (lxw_col_t word = 0; word < kWordColumns; ++word) {
      PutHexWord(text, bytes + 2 * word);
      text[4] = '\0';
      frame.Check(lxw.worksheet_write_string(sheet, row, word + 1, text, nullptr));
    }
  }
  frame.Close();
}

// ---------------------------------------------------------------------------
// The rows

// A row number in decimal, counted up in place.
class RowNumber {
 public:
  explicit RowNumber(std::size_t first) : length_(0) {
    char reversed[16];
    do {
      reversed[length_++] = static_cast<char>('0' + first % 10);
      first /= 10;
    } while (first > 0);
    for (std::size_t i = 0; i < length_; ++i) digits_[i] = reversed[length_ - 1 - i];
  }
  char* Put(char* out) const {
    std::memcpy(out, digits_, length_);
    return out + length_;
  }
  void Advance() {
    for (std::size_t i = length_; i-- > 0;) {
      if (digits_[i] != '9') {
        ++digits_[i];
        return;
      }
      digits_[i] = '0';
    }
    std::memmove(digits_ + 1, digits_, length_++);
    digits_[0] = '1';
  }

 private:
  char digits_[16] = {};
  std::size_t length_;
};

template <std::size_t N>
char* Put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

// The room that one row takes at most, with some to spare.
constexpr std::size_t kRowRoom = 640;

// Writes the row of one record as libxlsxwriter writes its rows in
// constant memory mode: every cell a text cell, inline.
char* PutRow(char* out, const RowNumber& row, const RowLabel& label, const std::uint8_t* bytes) {
  out = Put(out, "<row r=\"");
  out = row.Put(out);
  out = Put(out, "\">");
  for (std::size_t column = 0; column <= kWordColumns; ++column) {
    out = Put(out, "<c r=\"");
    *out++ = static_cast<char>('A' + column);
    out = row.Put(out);
    out = Put(out, "\" t=\"inlineStr\"><is><t>");
    if (column == 0) {
      out = label.Put(out);
    } else {
      PutHexWord(out, bytes + 2 * (column - 1));
      out += 4;
    }
    out = Put(out, "</t></is></c>");
  }
  return Put(out, "</row>");
}

// ---------------------------------------------------------------------------
// The copy

// The workbook being written at the output: a failure is the output's.
class Output {
 public:
  explicit Output(const std::string& path) : zip_(OpenZipToWrite(path)) {
    if (zip_ == nullptr) Fail(ZIP_ERRNO);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (zip_ != nullptr) zipClose(zip_, nullptr);
  }

  void Check(int status) const {
    if (status < 0) Fail(status);
  }
  void Write(const char* data, std::size_t size) const {
    Check(zipWriteInFileInZip(zip_, data, static_cast<unsigned>(size)));
  }
  zipFile Get() const { return zip_; }
  void Close() { Check(zipClose(std::exchange(zip_, nullptr), nullptr)); }

 private:
  [[noreturn]] static void Fail(int status) {
    if (status == ZIP_ERRNO) {
      if (const int cause = ZipWriteCause()) throw EInOutError(SystemError(cause));
    }
    throw EInOutError(SystemError(kWorkbookInOutError));
  }

  zipFile zip_;
};

zip_fileinfo InfoOf(const unz_file_info64& info) {
  zip_fileinfo zipInfo{};
  zipInfo.dosDate = info.dosDate;
  zipInfo.internal_fa = info.internal_fa;
  zipInfo.external_fa = info.external_fa;
  return zipInfo;
}

// Copies the frame's current entry as it is packed.
void CopyPacked(unzFile frame, const unz_file_info64& info, const char* name, Output& output,
                char* buffer) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(frame, &method, &level, 1) != UNZ_OK)
    throw EInOutError(InOutErrc::kLibraryFailed, "The workbook's frame cannot be read");
  const zip_fileinfo zipInfo = InfoOf(info);
  output.Check(zipOpenNewFileInZip2_64(output.Get(), name, &zipInfo, nullptr, 0, nullptr, 0,
                                       nullptr, method, level, 1, 0));
  for (;;) {
    const int length = unzReadCurrentFile(frame, buffer, kCopySize);
    if (length < 0)
      throw EInOutError(InOutErrc::kLibraryFailed, "The workbook's frame cannot be read");
    if (length == 0) break;
    output.Write(buffer, static_cast<std::size_t>(length));
  }
  unzCloseCurrentFile(frame);
  output.Check(zipCloseFileInZipRaw64(output.Get(), info.uncompressed_size, info.crc));
}

// The frame's sheet, unpacked.
std::string FrameSheet(unzFile frame, const unz_file_info64& info) {
  if (info.uncompressed_size > kMaxFrameSheetSize || unzOpenCurrentFile(frame) != UNZ_OK)
    throw EInOutError(InOutErrc::kLibraryFailed, "The workbook's frame cannot be read");
  std::string sheet(static_cast<std::size_t>(info.uncompressed_size), '\0');
  const int length = unzReadCurrentFile(frame, sheet.data(), static_cast<unsigned>(sheet.size()));
  if (length != static_cast<int>(sheet.size()) || unzCloseCurrentFile(frame) != UNZ_OK)
    throw EInOutError(InOutErrc::kLibraryFailed, "The workbook's frame cannot be read");
  return sheet;
}

// The sheet's text, piece by piece: the frame's up to its header's end,
// then the rows of every record but the last, then the rest of the
// frame's, which holds the last.
class SheetText {
 public:
  SheetText(const std::string& frameSheet, const std::uint8_t* data, std::size_t records)
      : frame_(frameSheet),
        next_(data),
        end_(data + (records > 0 ? records - 1 : 0) * ProviderRecordSize) {
    const std::size_t headerEnd = frame_.find("</row>");
    if (headerEnd == std::string::npos)
      throw EInOutError(InOutErrc::kLibraryFailed, "The workbook's frame has no header");
    split_ = headerEnd + std::strlen("</row>");
    tailAt_ = split_;
  }

  // Fills out with at most capacity bytes (at least kRowRoom) and returns
  // how many; 0 once all is done.
  std::size_t Fill(char* out, std::size_t capacity) {
    if (headAt_ < split_) return Copy(out, capacity, headAt_, split_);
    if (next_ < end_) {
      char* const start = out;
      char* const last = out + capacity - kRowRoom;
      for (; next_ < end_ && out <= last; next_ += ProviderRecordSize) {
        out = PutRow(out, row_, label_, next_);
        row_.Advance();
        label_.Advance();
      }
      return static_cast<std::size_t>(out - start);
    }
    return Copy(out, capacity, tailAt_, frame_.size());
  }

 private:
  // Copies what fits of the frame's bytes from `at` up to `to`, and moves
  // `at` past them.
  std::size_t Copy(char* out, std::size_t capacity, std::size_t& at, std::size_t to) {
    const std::size_t length = std::min(capacity, to - at);
    std::memcpy(out, frame_.data() + at, length);
    at += length;
    return length;
  }

  const std::string& frame_;
  const std::uint8_t* next_;
  const std::uint8_t* const end_;
  std::size_t split_ = 0;
  std::size_t headAt_ = 0;
  std::size_t tailAt_ = 0;
  RowNumber row_{2};
  RowLabel label_;
};

void WriteSheet(const std::string& frameSheet, const unz_file_info64& info, const char* name,
                const std::uint8_t* data, std::size_t records, Output& output) {
  SheetText text(frameSheet, data, records);
  const zip_fileinfo zipInfo = InfoOf(info);
  output.Check(zipOpenNewFileInZip64(output.Get(), name, &zipInfo, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, kSheetCompression, 0));
  const auto buffer = std::unique_ptr<char[]>(new char[kRowsBufferSize]);  // left unset
  while (const std::size_t length = text.Fill(buffer.get(), kRowsBufferSize))
    output.Write(buffer.get(), length);
  output.Check(zipCloseFileInZip(output.Get()));
}

// Raises EInOutError unless the workbook at path is whole and its sheet is,
// byte for byte, the one meant: the frame's, checked before, with the rows
// of the table.
void CheckCopy(const std::string& path, const std::string& frameSheet, const std::uint8_t* data,
               std::size_t records) {
  SheetText text(frameSheet, data, records);
  const auto expected = std::unique_ptr<char[]>(new char[kRowsBufferSize]);  // left unset
  std::size_t at = 0;
  std::size_t held = 0;  // the expected bytes, of which those from at on are still to come
  CheckWorkbookParts(path, [&](const char* bytes, std::size_t size) {
    while (size > 0) {
      if (at == held) {
        at = 0;
        held = text.Fill(expected.get(), kRowsBufferSize);
        if (held == 0) WorkbookIncomplete("its sheet is longer than the one written");
      }
      const std::size_t length = std::min(size, held - at);
      if (std::memcmp(bytes, expected.get() + at, length) != 0)
        WorkbookIncomplete("its sheet is not the one written");
      bytes += length;
      size -= length;
      at += length;
    }
  });
  if (at != held || text.Fill(expected.get(), kRowsBufferSize) != 0)
    WorkbookIncomplete("its sheet is shorter than the one written");
}

// Copies the frame to path, part by part in its order, with the rows
// written into its sheet.
// Returns the frame's sheet.
std::string CopyFrame(const std::string& framePath, const std::string& path,
                      const std::uint8_t* data, std::size_t records) {
  const std::unique_ptr<void, ZipCloser> frame(OpenZipToRead(framePath));
  if (!frame) throw EInOutError(InOutErrc::kLibraryFailed, "The workbook's frame cannot be read");
  Output output(path);
  const auto buffer = std::unique_ptr<char[]>(new char[kCopySize]);  // left unset
  std::string sheet;
  int status = unzGoToFirstFile(frame.get());
  for (; status == UNZ_OK; status = unzGoToNextFile(frame.get())) {
    unz_file_info64 info{};
    char name[256];
    if (unzGetCurrentFileInfo64(frame.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
      throw EInOutError(InOutErrc::kLibraryFailed, "The workbook's frame cannot be read");
    if (std::strcmp(name, kWorkbookSheetPart) == 0) {
      sheet = FrameSheet(frame.get(), info);
      WriteSheet(sheet, info, name, data, records, output);
    } else {
      CopyPacked(frame.get(), info, name, output, buffer.get());
    }
  }
  if (status != UNZ_END_OF_LIST_OF_FILE)
    throw EInOutError(InOutErrc::kLibraryFailed, "The workbook's frame cannot be read");
  output.Close();
  return sheet;
}

}  // namespace

void WriteWorkbook(const std::string& path, const std::uint8_t* data, std::uint32_t size) {
  const std::size_t records = TableRecordCount(data, size);
  ScratchFolder scratch;
  const std::string frame = scratch.NewFile(kFrameName);
  {
    const QuietStandardError quiet;
    WriteFrame(scratch, frame, data, records);
  }
  // libxlsxwriter wrote each part through scratch files unchecked: a part
  // cut there is the scratch folder's failure.
  try {
    CheckWorkbook(frame, std::min<std::size_t>(records, 1));
  } catch (const EInOutError& error) {
    RaiseCause(scratch, LikelyWorkbookCause(scratch.Path(), kFrameRoom));
    std::string reason = error.what();
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    scratch.Fail(error.Code(), reason);
  }
  const std::string sheet = CopyFrame(frame, path, data, records);
  CheckCopy(path, sheet, data, records);
}

}  // namespace tablora
