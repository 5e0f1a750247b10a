// The workbook's system calls in WebAssembly (the page in the browser).
// libxlsxwriter is linked in (workbook_linked.cpp); its scratch files, like
// the workbook's own, live in the page's file system, in memory.
#include <cerrno>
#include <string>

#include "workbook_system.h"

namespace tablora {

const int kWorkbookInOutError = EIO;
const int kWorkbookNoMemory = ENOMEM;

// Standard error is the browser's console, which the page's user does not
// read: there is nothing to quiet.
struct QuietStandardError::Saved {};
QuietStandardError::QuietStandardError() = default;
QuietStandardError::~QuietStandardError() = default;

std::string WorkbookScratchFolder() { return "/tmp"; }

// The page's files are memory: running out of it is the one cause to tell.
int WorkbookCauseOf(int errorNumber) { return errorNumber == ENOMEM ? ENOMEM : 0; }

// How much memory is left cannot be asked.
int LikelyWorkbookCause(std::uint64_t) { return 0; }

unzFile OpenZipToRead(const std::string& path) { return unzOpen64(path.c_str()); }

}  // namespace tablora
