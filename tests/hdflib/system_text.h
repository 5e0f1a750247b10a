// Windows' messages as HDFlib gives its reasons.
#pragma once

#include <string>

namespace hdftest {

// Windows' message for a GetLastError code in UTF-8, without the final
// full stop and line end.
std::string SystemText(unsigned long code);

}  // namespace hdftest
