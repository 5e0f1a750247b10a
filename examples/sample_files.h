// The sample files in examples/, made with the HDFlib writer.
#pragma once

#include <string>
#include <vector>

namespace tablora::examples {

// Writes every sample file into folder (which must exist) and returns their
// names in the order written. Throws std::system_error when a file cannot
// be written.
std::vector<std::string> WriteSampleFiles(const std::string& folder);

}  // namespace tablora::examples
