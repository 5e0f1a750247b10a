// The scratch folder's errors, the same on every system.
#include "tablora/scratch_folder.h"
#include "tablora/quoted_name.h"

namespace tablora {

EScratchFolderError::EScratchFolderError(const std::string& folder, int errorCode)
    : EScratchFolderError(folder, errorCode, InOutErrorText(errorCode)) {}

EScratchFolderError::EScratchFolderError(const std::string& folder, int errorCode,
                                         const std::string& reason)
    : EStandaloneError(errorCode,
                       "Cannot use the scratch folder " + QuotedName(folder) + ": " + reason),
      folder_(folder) {}

void ScratchFolder::Fail(int errorCode) const { throw EScratchFolderError(Parent(), errorCode); }

void ScratchFolder::Fail(int errorCode, const std::string& reason) const {
  throw EScratchFolderError(Parent(), errorCode, reason);
}

}  // namespace tablora
