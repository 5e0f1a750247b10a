// The workbook's system calls in WebAssembly (the page in the browser).
// libxlsxwriter is linked in (workbook_linked.cpp); its scratch files, like
// the workbook's own, live in the page's file system, in memory.
#include <cerrno>
#include <string>

#include "workbook_system.h"

namespace tablora {

const int kWorkbookInOutError = EIO;
const int kWorkbookNoMemory = ENOMEM;
const int kWorkbookBadName = ENAMETOOLONG;

// The page opens no descriptors but its own files', which have no limit.
bool IsDescriptorShortage(int) { return false; }

// Standard error is the browser's console, which the page's user does not
// read: there is nothing to quiet.
struct QuietStandardError::Saved {};
QuietStandardError::QuietStandardError() = default;
QuietStandardError::~QuietStandardError() = default;

std::string LibraryFolderName(const std::string& folder) { return folder; }

// The page's files are memory: running out of it is the one cause to tell.
int WorkbookCauseOf(int errorNumber) { return errorNumber == ENOMEM ? ENOMEM : 0; }

int ZipWriteCause() { return WorkbookCauseOf(errno); }

// How much memory is left cannot be asked.
int LikelyWorkbookCause(const std::string&, std::uint64_t) { return 0; }

unzFile OpenZipToRead(const std::string& path) { return unzOpen64(path.c_str()); }

zipFile OpenZipToWrite(const std::string& path) {
  errno = 0;
  return zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
}

}  // namespace tablora
