// Writing the provider table of a table block as a CSV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "HDFlib.h"

namespace tablora {

class FileOps;

// The program's input/output error: a failed file operation, with the
// system's error number (errno) and a short text for the user, such as
// "File access denied" or "I/O error 40 (Too many levels of symbolic
// links)".
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int errorCode);
  // For failures that have a better text than their error number's.
  EInOutError(int errorCode, const std::string& text);
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// The user's text for a system error number.
std::string InOutErrorText(int errorCode);

// Which file a path or an open descriptor stands for, whatever its spelling
// and whichever links lead to it: the device and the file's number on it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

  // The file at path, links followed; nothing when it cannot be looked at.
  static std::optional<FileIdentity> OfPath(const std::string& path);
  // The file open as fd; nothing when fd is not open.
  static std::optional<FileIdentity> OfDescriptor(int fd);
};

// The file that a table was read from. Saving never replaces it: its
// table would be lost with it.
struct SourceFile {
  std::string name;  // as the user gave it, for messages
  FileIdentity identity;
};

// A save whose target is the file the table was read from. The text names
// both, for example
// Cannot save to "copy.idd": it is "in.idd", the file the table was read from
class ESameFileError : public EInOutError {
 public:
  ESameFileError(const std::string& target, const std::string& source);
  const std::string& Target() const noexcept { return target_; }
  const std::string& Source() const noexcept { return source_; }

 private:
  std::string target_;
  std::string source_;
};

inline constexpr std::uint32_t ProviderRecordSize = 16;
inline constexpr char CsvHeader[] =
    "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3";

// The CSV text of the provider table in the size bytes at data, as one
// string (for small tables; large ones go to a file through WriteTable). A
// null data pointer counts as an empty table.
std::string FormatTable(const std::uint8_t* data, std::uint32_t size);

// The forms a saved table takes: CSV text, or an Office Open XML workbook
// (.xlsx) whose cells hold the CSV's fields as text.
enum class TableFormat { kCsv, kWorkbook };

// The most records a workbook holds: a worksheet has 1,048,576 rows, one of
// them the header.
inline constexpr std::size_t MaxWorkbookRecords = 1048575;

// Whether this build writes workbooks.
bool WorkbooksSupported();

struct SaveOptions {
  TableFormat format = TableFormat::kCsv;
  // The file the table was read from, when it is known: it is never
  // replaced or written to.
  std::optional<SourceFile> source;
  // How long a write to a FIFO or socket may wait for its reader to take
  // more, in milliseconds; -1 waits as long as the reader lives. The window
  // sets a limit, so that a reader that stops reading cannot freeze it.
  int streamTimeoutMs = -1;
};

// Writes all of text through the open descriptor fd (for example a
// program's help to standard output), in binary: bytes as they are. Raises
// EInOutError.
void WriteText(int fd, std::string_view text);

// Writes the provider table in options.format to the open descriptor fd
// (for example standard output), which stays open. A workbook is made in a
// private temporary file first, then copied through, and never written to
// a terminal. Raises EInOutError, and ESameFileError when fd is open on
// options.source.
void WriteTable(int fd, const std::uint8_t* data, std::uint32_t size,
                const SaveOptions& options = {});

// Writes the provider table held in block's data to the file fileName in
// options.format, creating it or replacing its whole content. A table too
// large for a workbook is refused before anything is written. Raises EInOutError on failure;
// the file then keeps its old content (or stays absent), and no temporary
// file is left behind.
//
// A regular file is replaced by a new one: the text goes to a temporary
// file beside it that no other user can read before it is complete, which
// is synced and renamed over it. The new file takes the old one's
// permission bits (without set-user-ID, set-group-ID and sticky) and, where
// the process may set them, its owner and group. Other hard links of the old
// file keep the old content.
//
// Symbolic links are followed only where the system's protection against
// links planted in shared folders would follow them: in a sticky folder
// that everybody may write to, a link is followed only when it belongs to
// the user saving or to the folder's owner. Any other is refused with
// "File access denied".
//
// Devices, FIFOs and sockets are written directly, and the names of open
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) through those
// descriptors. A FIFO is opened without waiting for a reader: without one
// the save fails at once.
//
// While the save runs, SIGINT, SIGTERM and SIGHUP remove the temporary file
// before they end the program, and a file size limit (SIGXFSZ) fails the
// save instead of killing the program.
void ExportTable(const std::string& fileName, const THDFBlock& block,
                 const SaveOptions& options = {});

// The same with the file operations of ops, for tests.
void ExportTable(const std::string& fileName, const THDFBlock& block,
                 const SaveOptions& options, FileOps& ops);

}  // namespace tablora
