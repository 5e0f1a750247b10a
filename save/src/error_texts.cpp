// The errors of saving and their texts.
#include <cerrno>
#include <string>
#include <system_error>

#include "tablora/quoted_name.h"
#include "tablora/save_file.h"

namespace tablora {

EInOutError::EInOutError(int errorCode) : EInOutError(errorCode, InOutErrorText(errorCode)) {}

EInOutError::EInOutError(int errorCode, const std::string& text)
    : std::runtime_error(text), errorCode_(errorCode) {}

ESameFileError::ESameFileError(const std::string& target, const std::string& source)
    : EInOutError(EEXIST, "Cannot save to " + QuotedName(target) + ": it is " + QuotedName(source) +
                              ", the file the table was read from"),
      target_(target),
      source_(source) {}

}  // namespace tablora
