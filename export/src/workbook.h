// The provider table as an Office Open XML workbook (.xlsx).
#pragma once

#include <unzip.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "tablora/content_sink.h"

namespace tablora {

// Writes the table in the size bytes at data as a workbook into sink, which
// is empty: one sheet, "Providers", with the CSV's header and rows, every
// cell a text cell. The header row is bold and frozen, and every column
// wide enough for its text. Every part is written here, with minizip, into
// the sink itself (its I/O functions are the sink's: nothing is made
// anywhere else); the sheet at zlib's fastest level. The workbook is then
// read back from the sink whole: its parts, their CRCs, and its sheet byte
// for byte. The caller checks the table against kMaxWorkbookRecords first.
// Raises EInOutError: the sink's own error where the sink failed.
void WriteWorkbook(ContentSink& sink, const std::uint8_t* data, std::uint32_t size);

// The sheet's part, and every part of a workbook of ours, in the order
// they are written.
inline constexpr char kWorkbookSheetPart[] = "xl/worksheets/sheet1.xml";
const std::vector<std::string>& WorkbookParts();

// Takes a part's bytes as they are unzipped, then a call with none at its
// end; raises EInOutError for what is wrong in them.
using PartReader = std::function<void(const char* data, std::size_t size)>;

// Raises EInOutError unless the zip in content has exactly the parts of
// WorkbookParts(), each once, complete and with its CRC-32 intact, and
// every part but the sheet well-formed XML. The sheet goes to readSheet.
void CheckWorkbookParts(ContentSink& content, const PartReader& readSheet);

// Raises the error that a workbook is not complete, for the reason why.
[[noreturn]] void WorkbookIncomplete(const std::string& why);

// minizip's I/O over a ContentSink: the zip's bytes are the sink's content,
// appended, written over and read where minizip asks; small writes are
// held until more comes and reads go through a buffer, since minizip
// writes and reads its headers a few bytes at a time. A failure
// of the sink is kept (Error()) and told to minizip as a short write or
// read, never thrown through it.
class SinkZipFile {
 public:
  explicit SinkZipFile(ContentSink& sink);
  SinkZipFile(const SinkZipFile&) = delete;
  SinkZipFile& operator=(const SinkZipFile&) = delete;

  // The functions for zipOpen2_64 and unzOpen2_64, this object their
  // opaque; the file name they are given means nothing.
  zlib_filefunc64_def* Functions() { return &functions_; }
  // The first failure of the sink, if any.
  const std::exception_ptr& Error() const { return error_; }
  // Refuses every write and read from now on: minizip's clean-up after a
  // failure then frees what it holds without writing more.
  void Stop() { stopped_ = true; }

 private:
  static voidpf Open(voidpf opaque, const void* name, int mode);
  static uLong Read(voidpf opaque, voidpf stream, void* buffer, uLong size);
  static uLong Write(voidpf opaque, voidpf stream, const void* data, uLong size);
  static ZPOS64_T Tell(voidpf opaque, voidpf stream);
  static long Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
  static int Close(voidpf opaque, voidpf stream);
  static int TestError(voidpf opaque, voidpf stream);

  // Where the zip ends: the sink's content and what is held.
  std::uint64_t End() const;
  // Writes what is held into the sink.
  void Flush();

  ContentSink& sink_;
  zlib_filefunc64_def functions_{};
  std::uint64_t position_ = 0;
  // Small writes at the end, held until more comes (Flush()).
  std::string pending_;
  // What was read last, from bufferStart_ on.
  std::vector<char> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::exception_ptr error_;
  bool stopped_ = false;
};

}  // namespace tablora
