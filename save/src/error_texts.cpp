// The errors of saving and their texts, the same on every system.
#include <string>
#include <system_error>

#include "error_texts.h"
#include "tablora/quoted_name.h"
#include "tablora/save_file.h"

namespace tablora {
namespace {

// Gives errors their texts and carries both in exceptions. An InOutErrc becomes a std::error_code
// of the category defined here, a system error number one of the system category; InOutErrorText
// tells them apart by that category. EInOutError keeps the code beside the text, so a handler can
// test the one and show the other.
class InOutErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tablora"; }
  std::string message(int code) const override {
    switch (static_cast<InOutErrc>(code)) {
      case InOutErrc::kSameFile:
        return "It is the file the content was read from";
      case InOutErrc::kReplaced:
        return "The file was replaced while it was compared";
      case InOutErrc::kIncomplete:
        return "The file written is not complete";
      case InOutErrc::kReaderStopped:
        return "The reader stopped reading";
      case InOutErrc::kNoReader:
        return "No program is reading from the FIFO";
      case InOutErrc::kSocket:
        return "A socket cannot be opened as a file";
      case InOutErrc::kTerminal:
        return "It is not written to a terminal";
      case InOutErrc::kClosed:
        return "The standard descriptor is closed";
      case InOutErrc::kTooLarge:
        return "It is too large for its format";
      case InOutErrc::kLibraryFailed:
        return "The library that writes the file failed";
      case InOutErrc::kNoMemory:
        return "Not enough memory";
      case InOutErrc::kTooManySaves:
        return "Too many saves at once";
    }
    return "Unknown error " + std::to_string(code);
  }
};

}  // namespace

const std::error_category& InOutCategory() {
  // Error codes compare their categories by address, so there must be a single object.
  static const InOutErrorCategory category;
  return category;
}

std::error_code make_error_code(InOutErrc code) {
  // std::error_code finds this function by its name and argument type, which lets a bare InOutErrc
  // be passed where a code is expected.
  return {static_cast<int>(code), InOutCategory()};
}

std::error_code SystemError(int code) { return {code, std::system_category()}; }

std::string InOutErrorText(const std::error_code& code) {
  // The system category's own message() is bypassed: ENOSPC reads "Disk full" here.
  if (code.category() == std::system_category()) return SystemErrorText(code.value());
  return code.message();
}

EInOutError::EInOutError(std::error_code code) : EInOutError(code, InOutErrorText(code)) {}

EInOutError::EInOutError(std::error_code code, const std::string& text)
    : std::runtime_error(text), code_(code) {}

// With a description the text runs "Cannot save to A: it is B, the file the table was read from";
// with an empty one it ends after B.
ESameFileError::ESameFileError(const std::string& target, const std::string& source,
                               const std::string& description)
    : EInOutError(InOutErrc::kSameFile, "Cannot save to " + QuotedName(target) + ": it is " +
                                            QuotedName(source) +
                                            (description.empty() ? "" : ", " + description)),
      target_(target),
      source_(source) {}

}  // namespace tablora
