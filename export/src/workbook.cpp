// Writing the workbook: every part, by minizip, into the save's content.
#include "workbook.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "csv_formatter.h"
#include "tablora/export_table.h"

namespace tablora {
namespace {

constexpr std::size_t kWordColumns = ProviderRecordSize / 2;
constexpr std::size_t kColumns = 1 + kWordColumns;
// The sheet's compression: zlib's fastest, some 25% larger than its
// default and about half the time, which the sheet's size makes most of
// the workbook's. The other parts are small, and take the default.
constexpr int kSheetCompression = 1;
constexpr std::size_t kSheetBufferSize = std::size_t{256} << 10;
// The writes that are held until more comes: a part's header, the
// central directory's entries.
constexpr std::size_t kHeldWriteSize = 4096;
// How much of the sink a read-back reads at once.
constexpr std::size_t kReadAheadSize = std::size_t{256} << 10;
// The room that one row takes at most, with some to spare.
constexpr std::size_t kRowRoom = 640;
// The largest sheet and so the largest workbook fit the zip format without
// its 64-bit extension (4 GiB).
static_assert(std::uint64_t{kRowRoom} * (kMaxWorkbookRecords + 1) + kSheetBufferSize <
                  (std::uint64_t{1} << 32),
              "a workbook needs no Zip64");

constexpr char kXmlDeclaration[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr char kMainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelationships[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kDocumentRelationships[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parts that never change, in their order in the zip; the sheet comes
// last.
struct FixedPart {
  const char* name;
  std::string text;
};

std::vector<FixedPart> FixedParts() {
  const std::string declaration = kXmlDeclaration;
  const std::string rels = kRelationships;
  const std::string docRels = kDocumentRelationships;
  const std::string main = kMainNamespace;
  return {
      {"[Content_Types].xml",
       declaration +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
           "</Types>"},
      {"_rels/.rels", declaration + "<Relationships xmlns=\"" + rels + "\">" +
                          "<Relationship Id=\"rId1\" Type=\"" + docRels +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                          "<Relationship Id=\"rId2\" Type=\"" +
                          rels + "/metadata/core-properties\" Target=\"docProps/core.xml\"/>" +
                          "<Relationship Id=\"rId3\" Type=\"" + docRels +
                          "/extended-properties\" Target=\"docProps/app.xml\"/>"
                          "</Relationships>"},
      {"docProps/app.xml",
       declaration + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "extended-properties\"><Application>Tablora</Application></Properties>"},
      {"docProps/core.xml",
       declaration + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                     "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                     "<dc:creator>Tablora</dc:creator></cp:coreProperties>"},
      {"xl/workbook.xml",
       declaration + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + docRels + "\">" +
           "<bookViews><workbookView/></bookViews>"
           "<sheets><sheet name=\"Providers\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
           "</workbook>"},
      {"xl/_rels/workbook.xml.rels", declaration + "<Relationships xmlns=\"" + rels + "\">" +
                                         "<Relationship Id=\"rId1\" Type=\"" + docRels +
                                         "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                         "<Relationship Id=\"rId2\" Type=\"" +
                                         docRels +
                                         "/styles\" Target=\"styles.xml\"/></Relationships>"},
      // Two cell formats: the default (0) and bold (1), for the header.
      {"xl/styles.xml",
       declaration + "<styleSheet xmlns=\"" + main + "\">" +
           "<fonts count=\"2\">"
           "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "</fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
           "</borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"2\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyFont=\"1\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
           "</cellStyles></styleSheet>"},
  };
}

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

// A column's width as the file gives it, for a width of `characters` of
// Calibri 11's digits (7 pixels each, and 5 of padding), in 1/256ths.
std::string ColumnWidth(std::size_t characters) {
  const double width =
      static_cast<int>((static_cast<double>(characters * 7 + 5) / 7) * 256) / 256.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", width);
  return text;
}

// The sheet up to its first record's row: the dimension, the frozen header
// row, the columns' widths and the header, bold.
std::string SheetHead(std::size_t records) {
  // Columns as wide as their longest text and a little more; the row labels
  // grow by a digit at Pr100, Pr1000, ...
  std::size_t labelLength = 4;
  for (std::size_t count = records; count > 0xFF; count >>= 4) ++labelLength;
  std::string head = kXmlDeclaration;
  head += "<worksheet xmlns=\"" + std::string(kMainNamespace) + "\" xmlns:r=\"" +
          kDocumentRelationships + "\">";
  head += "<dimension ref=\"A1:I" + std::to_string(records + 1) + "\"/>";
  head +=
      "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
      "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
      "<selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/>";
  head += "<cols><col min=\"1\" max=\"1\" width=\"" + ColumnWidth(labelLength + 2) +
          "\" customWidth=\"1\"/><col min=\"2\" max=\"" + std::to_string(kColumns) + "\" width=\"" +
          ColumnWidth(6) + "\" customWidth=\"1\"/></cols>";
  head += "<sheetData><row r=\"1\">";
  const std::vector<std::string> header = HeaderFields();
  for (std::size_t column = 0; column < header.size(); ++column) {
    const std::string& field = header[column];
    // Readers keep the padding of a text only where its space is kept.
    const bool padded = field.back() == ' ';
    head += std::string("<c r=\"") + static_cast<char>('A' + column) +
            "1\" s=\"1\" t=\"inlineStr\"><is><t" + (padded ? " xml:space=\"preserve\">" : ">") +
            field + "</t></is></c>";
  }
  head += "</row>";
  return head;
}

constexpr char kSheetTail[] =
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
    "header=\"0.3\" footer=\"0.3\"/></worksheet>";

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

// Writes the row of one record: every cell a text cell, inline, in its
// column's order and without a reference of its own, which readers take
// as the next column (the format's rule for a cell without one): a fifth
// less to compress and to read back.
char* PutRow(char* out, const RowNumber& row, const RowLabel& label, const std::uint8_t* bytes) {
  out = Put(out, "<row r=\"");
  out = row.Put(out);
  out = Put(out, "\">");
  for (std::size_t column = 0; column < kColumns; ++column) {
    out = Put(out, "<c t=\"inlineStr\"><is><t>");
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

// The sheet's text, piece by piece: its head, the rows of every record,
// its tail. The same for the writing and the read-back.
class SheetText {
 public:
  SheetText(const std::uint8_t* data, std::size_t records)
      : head_(SheetHead(records)), next_(data), end_(data + records * ProviderRecordSize) {}

  // Fills out with at most capacity bytes (at least kRowRoom) and returns
  // how many; 0 once all is done.
  std::size_t Fill(char* out, std::size_t capacity) {
    if (headAt_ < head_.size()) return Copy(out, capacity, head_, headAt_);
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
    return Copy(out, capacity, tail_, tailAt_);
  }

 private:
  // Copies what fits of text from `at` on, and moves `at` past it.
  static std::size_t Copy(char* out, std::size_t capacity, std::string_view text, std::size_t& at) {
    const std::size_t length = std::min(capacity, text.size() - at);
    std::memcpy(out, text.data() + at, length);
    at += length;
    return length;
  }

  const std::string head_;
  const std::string tail_ = kSheetTail;
  std::size_t headAt_ = 0;
  const std::uint8_t* next_;
  const std::uint8_t* const end_;
  std::size_t tailAt_ = 0;
  RowNumber row_{2};
  RowLabel label_;
};

// The zip being written into the sink. A failure is the sink's where the
// sink failed (its error, raised as it came), else minizip's or zlib's.
class Output {
 public:
  explicit Output(SinkZipFile& file)
      : file_(file), zip_(zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, file.Functions())) {
    if (zip_ == nullptr) Fail(ZIP_INTERNALERROR);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (zip_ == nullptr) return;
    file_.Stop();
    zipClose(zip_, nullptr);
  }

  void Check(int status) const {
    if (status != ZIP_OK) Fail(status);
  }
  void Open(const char* name, int level) const {
    zip_fileinfo info{};
    // 1 January 1980, the format's first day: a workbook is the same
    // whenever it is made.
    info.dosDate = 0x00210000;
    Check(zipOpenNewFileInZip64(zip_, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                level, 0));
  }
  void Write(const char* data, std::size_t size) const {
    Check(zipWriteInFileInZip(zip_, data, static_cast<unsigned>(size)));
  }
  void CloseEntry() const { Check(zipCloseFileInZip(zip_)); }
  void Close() { Check(zipClose(std::exchange(zip_, nullptr), nullptr)); }

 private:
  [[noreturn]] void Fail(int status) const {
    if (file_.Error()) std::rethrow_exception(file_.Error());
    // What else fails in minizip and zlib is memory, short of a fault of
    // their own.
    if (status == Z_MEM_ERROR || status == ZIP_INTERNALERROR)
      throw EInOutError(InOutErrc::kNoMemory);
    throw EInOutError(InOutErrc::kLibraryFailed,
                      "Cannot make the workbook: minizip failed (" + std::to_string(status) + ")");
  }

  SinkZipFile& file_;
  zipFile zip_;
};

// Raises EInOutError unless the workbook in content is whole and its sheet
// is, byte for byte, the one meant.
void CheckWritten(ContentSink& content, const std::uint8_t* data, std::size_t records) {
  SheetText text(data, records);
  const auto expected = std::unique_ptr<char[]>(new char[kSheetBufferSize]);  // left unset
  std::size_t at = 0;
  std::size_t held = 0;  // the expected bytes, of which those from at on are still to come
  CheckWorkbookParts(content, [&](const char* bytes, std::size_t size) {
    while (size > 0) {
      if (at == held) {
        at = 0;
        held = text.Fill(expected.get(), kSheetBufferSize);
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
  if (at != held || text.Fill(expected.get(), kSheetBufferSize) != 0)
    WorkbookIncomplete("its sheet is shorter than the one written");
}

}  // namespace

// ---------------------------------------------------------------------------
// minizip's I/O over a sink

SinkZipFile::SinkZipFile(ContentSink& sink) : sink_(sink) {
  functions_.zopen64_file = Open;
  functions_.zread_file = Read;
  functions_.zwrite_file = Write;
  functions_.ztell64_file = Tell;
  functions_.zseek64_file = Seek;
  functions_.zclose_file = Close;
  functions_.zerror_file = TestError;
  functions_.opaque = this;
}

voidpf SinkZipFile::Open(voidpf opaque, const void*, int) {
  static_cast<SinkZipFile*>(opaque)->position_ = 0;
  return opaque;
}

uLong SinkZipFile::Read(voidpf opaque, voidpf, void* buffer, uLong size) {
  auto& file = *static_cast<SinkZipFile*>(opaque);
  if (file.stopped_ || file.error_) return 0;
  try {
    file.Flush();
    auto* into = static_cast<char*>(buffer);
    uLong done = 0;
    while (done < size) {
      const std::uint64_t end = file.bufferStart_ + file.buffer_.size();
      if (file.position_ < file.bufferStart_ || file.position_ >= end) {
        // Refilled from here on.
        file.buffer_.resize(kReadAheadSize);
        file.bufferStart_ = file.position_;
        std::size_t got = 0;
        while (got < kReadAheadSize) {
          const std::size_t length = file.sink_.ReadAt(
              file.position_ + got, file.buffer_.data() + got, kReadAheadSize - got);
          if (length == 0) break;
          got += length;
        }
        file.buffer_.resize(got);
        if (got == 0) break;
        continue;
      }
      const auto at = static_cast<std::size_t>(file.position_ - file.bufferStart_);
      const std::size_t length = std::min<std::size_t>(size - done, file.buffer_.size() - at);
      std::memcpy(into + done, file.buffer_.data() + at, length);
      done += static_cast<uLong>(length);
      file.position_ += length;
    }
    return done;
  } catch (...) {
    file.error_ = std::current_exception();
    return 0;
  }
}

uLong SinkZipFile::Write(voidpf opaque, voidpf, const void* data, uLong size) {
  auto& file = *static_cast<SinkZipFile*>(opaque);
  if (file.stopped_ || file.error_) return 0;
  try {
    file.buffer_.clear();  // what was read may be written over now
    const auto* bytes = static_cast<const char*>(data);
    // A small write at the end (a part's header) is held: it never fails,
    // so that minizip, which loses memory where a header cannot be
    // written, meets the failure at the next data instead.
    if (file.position_ == file.End() && size < kHeldWriteSize) {
      file.pending_.append(bytes, size);
      file.position_ += size;
      return size;
    }
    file.Flush();
    std::size_t left = size;
    // Over what is written already (a header completed), then appended.
    const std::uint64_t end = file.sink_.Size();
    if (file.position_ < end) {
      const auto over =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, end - file.position_));
      file.sink_.WriteAt(file.position_, bytes, over);
      file.position_ += over;
      bytes += over;
      left -= over;
    }
    if (left > 0) {
      if (file.position_ != end) return 0;  // a gap that nothing fills
      file.sink_.Write(bytes, left);
      file.position_ += left;
    }
    return size;
  } catch (...) {
    file.error_ = std::current_exception();
    return 0;
  }
}

std::uint64_t SinkZipFile::End() const { return sink_.Size() + pending_.size(); }

void SinkZipFile::Flush() {
  if (pending_.empty()) return;
  sink_.Write(pending_.data(), pending_.size());
  pending_.clear();
}

ZPOS64_T SinkZipFile::Tell(voidpf opaque, voidpf) {
  return static_cast<SinkZipFile*>(opaque)->position_;
}

long SinkZipFile::Seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  auto& file = *static_cast<SinkZipFile*>(opaque);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = file.position_;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = file.End();
      break;
    default:
      return -1;
  }
  if (base + offset > file.End()) return -1;
  file.position_ = base + offset;
  return 0;
}

int SinkZipFile::Close(voidpf opaque, voidpf) {
  auto& file = *static_cast<SinkZipFile*>(opaque);
  if (file.stopped_ || file.error_) return file.pending_.empty() ? 0 : -1;
  try {
    file.Flush();
    return 0;
  } catch (...) {
    file.error_ = std::current_exception();
    return -1;
  }
}

int SinkZipFile::TestError(voidpf opaque, voidpf) {
  return static_cast<SinkZipFile*>(opaque)->error_ ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The workbook

void WriteWorkbook(ContentSink& sink, const std::uint8_t* data, std::uint32_t size) {
  const std::size_t records = TableRecordCount(data, size);
  {
    SinkZipFile file(sink);
    Output output(file);
    for (const FixedPart& part : FixedParts()) {
      output.Open(part.name, Z_DEFAULT_COMPRESSION);
      output.Write(part.text.data(), part.text.size());
      output.CloseEntry();
    }
    output.Open(kWorkbookSheetPart, kSheetCompression);
    SheetText text(data, records);
    const auto buffer = std::unique_ptr<char[]>(new char[kSheetBufferSize]);  // left unset
    while (const std::size_t length = text.Fill(buffer.get(), kSheetBufferSize))
      output.Write(buffer.get(), length);
    output.CloseEntry();
    output.Close();
  }
  CheckWritten(sink, data, records);
}

const std::vector<std::string>& WorkbookParts() {
  static const std::vector<std::string> parts = [] {
    std::vector<std::string> names;
    for (const FixedPart& part : FixedParts()) names.emplace_back(part.name);
    names.emplace_back(kWorkbookSheetPart);
    return names;
  }();
  return parts;
}

}  // namespace tablora
