// The errors of saving and their texts.
#include <cerrno>
#include <string>
#include <system_error>

#include "tablora/export_table.h"
#include "tablora/quoted_name.h"

namespace tablora {

// Takes the text from the code by InOutErrorText and leaves storing both to the constructor below.
EInOutError::EInOutError(int errorCode)
    : EInOutError(errorCode, InOutErrorText(errorCode)) {}

// The text is used as given and need not match InOutErrorText; the code still tells callers the
// kind of failure.
EInOutError::EInOutError(int errorCode, const std::string& text)
    : std::runtime_error(text), errorCode_(errorCode) {}

// The base is built before target_ and source_, so the message is put together from the
// parameters.
ESameFileError::ESameFileError(const std::string& target,
                               const std::string& source)
    : EInOutError(EEXIST, "Cannot save to " + QuotedName(target) + ": it is " +
                              QuotedName(source) +
                              ", the file the table was read from"),
      target_(target),
      source_(source) {}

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
    // A file size limit counts as a full disk here.
    case EFBIG:
      return "Disk full";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENAMETOOLONG:
      return "Invalid filename";
    // On Linux EIO, which is 5, gives "I/O error 5 (Input/output error)".
    default:
      // The number, and the system's own words for it.
      return "I/O error " + std::to_string(errorCode) + " (" +
             std::generic_category().message(errorCode) + ")";
  }
}

}  // namespace tablora
