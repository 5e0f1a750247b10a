// The error raised by every failed file operation of the export.
#include <cerrno>
#include <string>

#include "tablora/export_table.h"

namespace tablora {

// Keeps the number beside the text, because several codes share one text and the cause cannot be
// told from the message alone.
EInOutError::EInOutError(int errorCode)
    : std::runtime_error(InOutErrorText(errorCode)), errorCode_(errorCode) {}

std::string InOutErrorText(int errorCode) {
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
    // Codes without a text of their own stay distinguishable by number: EIO, 5 on Linux, gives
    // "I/O error 5".
    default:
      return "I/O error " + std::to_string(errorCode);
  }
}

}  // namespace tablora
