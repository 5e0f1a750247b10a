// What making and reading back a workbook needs of the system: one file
// for each (workbook_posix.cpp, workbook_windows.cpp, workbook_wasm.cpp;
// libxlsxwriter linked in, workbook_linked.cpp).
#pragma once

#include <unzip.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tablora {

// The calls of libxlsxwriter that the workbook makes.
struct XlsxWriter {
  decltype(&::workbook_new_opt) workbook_new_opt;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet;
  decltype(&::workbook_add_format) workbook_add_format;
  decltype(&::workbook_close) workbook_close;
  decltype(&::lxw_workbook_free) lxw_workbook_free;
  decltype(&::format_set_bold) format_set_bold;
  decltype(&::worksheet_set_column) worksheet_set_column;
  decltype(&::worksheet_freeze_panes) worksheet_freeze_panes;
  decltype(&::worksheet_write_string) worksheet_write_string;
  decltype(&::lxw_strerror) lxw_strerror;
};

// libxlsxwriter, ready to make a workbook. On POSIX systems it is loaded
// when the first workbook is made: it brings OpenSSL's libcrypto, whose
// loading would take several milliseconds from the start of every program
// that links this library, workbook or not. On Windows it is linked in.
// Raises EInOutError when it cannot be loaded.
const XlsxWriter& XlsxWriterLibrary();

// The system's error codes (errno, or GetLastError() on Windows) for a
// failed read or write, for memory exhausted and for a name that cannot be
// used.
extern const int kWorkbookInOutError;
extern const int kWorkbookNoMemory;
extern const int kWorkbookBadName;

// Whether the system's error code says that the process has too few
// descriptors (or handles) left.
bool IsDescriptorShortage(int errorCode);

// libxlsxwriter reports its failures on standard error as well as in its
// results. Its words would stand beside the program's own message, which
// says the same: while this lives, they are discarded. Descriptor 2 is the
// same before and after.
class QuietStandardError {
 public:
  QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The name by which libxlsxwriter's tmpfileplus opens files in the folder
// `folder` (UTF-8): on Windows in the ANSI code page, or the short name
// where the long one does not fit there; empty where neither names it.
std::string LibraryFolderName(const std::string& folder);

// The system's error code for errno after a failure of libxlsxwriter, when
// it is one that explains the failure (a full disk or a size limit, too
// few descriptors, no memory, no access); 0 when it is not.
int WorkbookCauseOf(int errorNumber);

// The system's error code that made minizip fail to write, when it is one
// that explains the failure (as WorkbookCauseOf); 0 when it is not.
int ZipWriteCause();

// What kept a library from writing files of `bytes` in the folder
// `folder`, asked of the system afterwards, since the library does not say
// (errno holds whatever its last call left): too few descriptors for its
// files, too little room in the folder, a file size limit below them. 0
// when none of these.
int LikelyWorkbookCause(const std::string& folder, std::uint64_t bytes);

// Opens the zip file at path for reading, sharing it with a handle that may
// delete it; null when it cannot be opened.
unzFile OpenZipToRead(const std::string& path);

// Closes a zip that OpenZipToRead opened.
struct ZipCloser {
  void operator()(unzFile zip) const { unzClose(zip); }
};

// Creates or empties the zip file at path and opens it for writing,
// sharing it with a handle that may delete it; null when it cannot be
// opened, with the system's error in errno.
zipFile OpenZipToWrite(const std::string& path);

}  // namespace tablora
