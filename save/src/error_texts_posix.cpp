// The user's texts for the system's error numbers (errno).
#include <cerrno>
#include <string>
#include <system_error>

#include "error_texts.h"

namespace tablora {

std::string SystemErrorText(int errorCode) {
  switch (errorCode) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return "File access denied";
    case ENOENT:
    case ENOTDIR:
      return "Path not found";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENAMETOOLONG:
      return "Invalid filename";
    default:
      // The number, and the system's own words for it.
      return "I/O error " + std::to_string(errorCode) + " (" +
             std::generic_category().message(errorCode) + ")";
  }
}

}  // namespace tablora
