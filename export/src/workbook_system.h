// What making and reading back a workbook needs of the system: one file
// for each (workbook_posix.cpp, workbook_windows.cpp, workbook_wasm.cpp;
// libxlsxwriter linked in, workbook_linked.cpp).
#pragma once

#include <unzip.h>
#include <xlsxwriter.h>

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
// failed read or write and for memory exhausted.
extern const int kWorkbookInOutError;
extern const int kWorkbookNoMemory;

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

// The folder for libxlsxwriter's scratch files, named as its tmpfileplus
// opens it (on Windows, in the ANSI code page); empty leaves the choice to
// tmpfileplus.
std::string WorkbookScratchFolder();

// The system's error code for errno after a failure of libxlsxwriter, when
// it is one that explains the failure (a full disk or a size limit, too
// few descriptors, no memory, no access); 0 when it is not.
int WorkbookCauseOf(int errorNumber);

// What kept libxlsxwriter from making a workbook whose scratch files took
// `bytes`, asked of the system afterwards, since the library does not say
// (errno holds whatever its last call left): too few descriptors for its
// files, too little room in the scratch folder, a file size limit below
// them. 0 when none of these.
int LikelyWorkbookCause(std::uint64_t bytes);

// Opens the zip file at path for reading, sharing it with a handle that may
// delete it; null when it cannot be opened.
unzFile OpenZipToRead(const std::string& path);

}  // namespace tablora
