// The scratch folder's errors, the same on every system.
#include "tablora/scratch_folder.h"
#include "tablora/quoted_name.h"

namespace tablora {

// Supplies the code's own text as the reason, so both constructors build the same message.
EScratchFolderError::EScratchFolderError(const std::string& folder, std::error_code code)
    : EScratchFolderError(folder, code, InOutErrorText(code)) {}

// The message quotes the folder's name; folder_ keeps it as given.
EScratchFolderError::EScratchFolderError(const std::string& folder, std::error_code code,
                                         const std::string& reason)
    : EStandaloneError(code, "Cannot use the scratch folder " + QuotedName(folder) + ": " + reason),
      folder_(folder) {}

// Names the parent, since the constructors call this before the folder itself exists; they must
// set the parent first.
void ScratchFolder::Fail(std::error_code code) const { throw EScratchFolderError(Parent(), code); }

void ScratchFolder::Fail(std::error_code code, const std::string& reason) const {
  throw EScratchFolderError(Parent(), code, reason);
}

}  // namespace tablora
