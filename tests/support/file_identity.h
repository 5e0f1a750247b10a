// The identity of a file by its path, as the system tells it, for tests
// that hand a save the identity of its source.
#pragma once

#include <optional>
#include <string>

#include "tablora/source_file.h"

namespace tablora::test {

// The file at path (UTF-8), links followed; nothing when it cannot be
// looked at.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

}  // namespace tablora::test
