// On POSIX systems devices and FIFOs are files of the file system.
#include "device_names.h"

namespace tablora {

bool NamesDeviceOrPipe(const std::string&) { return false; }

}  // namespace tablora
