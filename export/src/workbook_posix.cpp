// The workbook's system calls on POSIX systems.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tablora/save_file.h"
#include "workbook_system.h"

namespace tablora {

const int kWorkbookInOutError = EIO;
const int kWorkbookNoMemory = ENOMEM;
const int kWorkbookBadName = ENAMETOOLONG;

bool IsDescriptorShortage(int errorCode) { return errorCode == EMFILE || errorCode == ENFILE; }

namespace {

// Sets call to the function that the loaded library names; false when it
// names none.
template <typename Function>
bool Bind(void* library, Function& call, const char* name) {
  call = reinterpret_cast<Function>(dlsym(library, name));
  return call != nullptr;
}

// Loads the library by the name it was built against
// (TABLORA_XLSXWRITER_SONAME, from export/CMakeLists.txt), where the
// system's loader finds libraries. It stays loaded.
XlsxWriter Load() {
  void* library = dlopen(TABLORA_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
  XlsxWriter calls{};
  const bool bound = library != nullptr &&
                     Bind(library, calls.workbook_new_opt, "workbook_new_opt") &&
                     Bind(library, calls.workbook_add_worksheet, "workbook_add_worksheet") &&
                     Bind(library, calls.workbook_add_format, "workbook_add_format") &&
                     Bind(library, calls.workbook_close, "workbook_close") &&
                     Bind(library, calls.lxw_workbook_free, "lxw_workbook_free") &&
                     Bind(library, calls.format_set_bold, "format_set_bold") &&
                     Bind(library, calls.worksheet_set_column, "worksheet_set_column") &&
                     Bind(library, calls.worksheet_freeze_panes, "worksheet_freeze_panes") &&
                     Bind(library, calls.worksheet_write_string, "worksheet_write_string") &&
                     Bind(library, calls.lxw_strerror, "lxw_strerror");
  if (!bound) {
    const char* why = dlerror();
    const std::string text = std::string("Cannot make the workbook: ") +
                             (why != nullptr ? why : "cannot load " TABLORA_XLSXWRITER_SONAME);
    if (library != nullptr) dlclose(library);
    throw EInOutError(InOutErrc::kNoLibrary, text);
  }
  return calls;
}

}  // namespace

// A failed load is tried again at the next workbook.
const XlsxWriter& XlsxWriterLibrary() {
  static const XlsxWriter library = Load();
  return library;
}

// The C library's stderr is, for the while, a stream that discards what it
// is given. That takes no descriptor, so it holds when none is left, and
// leaves descriptor 2 as it is for the rest of the program.
struct QuietStandardError::Saved {
  std::FILE* stream = nullptr;
  std::FILE* quiet = nullptr;
};

QuietStandardError::QuietStandardError() {
  cookie_io_functions_t discard{};
  discard.write = [](void*, const char*, std::size_t size) -> ssize_t {
    return static_cast<ssize_t>(size);
  };
  std::FILE* quiet = fopencookie(nullptr, "w", discard);
  if (quiet == nullptr) return;
  saved_ = std::make_unique<Saved>(Saved{stderr, quiet});
  stderr = quiet;
}

QuietStandardError::~QuietStandardError() {
  if (!saved_) return;
  stderr = saved_->stream;
  std::fclose(saved_->quiet);
}

std::string LibraryFolderName(const std::string& folder) { return folder; }

int WorkbookCauseOf(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
      return errorNumber;
    default:
      return 0;
  }
}

int ZipWriteCause() { return WorkbookCauseOf(errno); }

int LikelyWorkbookCause(const std::string& folder, std::uint64_t bytes) {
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
  if (statvfs(folder.c_str(), &space) == 0 &&
      std::uint64_t{space.f_bavail} * space.f_frsize < bytes)
    return ENOSPC;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < bytes)
    return EFBIG;
  return 0;
}

unzFile OpenZipToRead(const std::string& path) { return unzOpen64(path.c_str()); }

zipFile OpenZipToWrite(const std::string& path) {
  errno = 0;
  return zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
}

}  // namespace tablora
