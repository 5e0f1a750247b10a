// The user's texts for Windows' error codes (GetLastError): the same texts
// as on other systems for the same failures, and otherwise the code with
// Windows' own words for it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "error_texts.h"
#include "tablora/winsys.h"

namespace tablora {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

std::string SystemErrorText(int errorCode) {
  switch (static_cast<DWORD>(errorCode)) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return "File access denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "Path not found";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return "Disk full";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return "Invalid filename";
    default:
      return "I/O error " + std::to_string(errorCode) + " (" +
             winsys::ErrorText(static_cast<DWORD>(errorCode)) + ")";
  }
}

}  // namespace tablora
