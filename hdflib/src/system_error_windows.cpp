#include "system_error_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "failure.h"
#include "tablora/winsys.h"

namespace hdflib {

namespace {

// The reasons that Linux has too are worded as Linux words them, so that a
// message reads the same on both systems; the others in Windows' words.
std::string Reason(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    default:
      return tablora::winsys::ErrorText(code);
  }
}

}  // namespace

void FailWithSystemError(std::int32_t status, const std::string& prefix, unsigned long code) {
  throw Failure(status, prefix + ": " + Reason(code));
}

}  // namespace hdflib
