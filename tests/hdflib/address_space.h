// The address space of the test process below 4 GiB, where HDFlib keeps
// file data.
#pragma once

#include <cstdint>

namespace hdftest {

// The bytes in use below 4 GiB (mapped, or on Windows reserved).
std::uint64_t LowMappedBytes();

}  // namespace hdftest
