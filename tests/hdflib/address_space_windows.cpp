#include "address_space.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

namespace hdftest {

// The bytes reserved or committed below 4 GiB in this process, walked with
// VirtualQuery.
std::uint64_t LowMappedBytes() {
  constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
  std::uint64_t total = 0;
  MEMORY_BASIC_INFORMATION range{};
  for (std::uintptr_t at = 0; at < k4GiB;
       at = reinterpret_cast<std::uintptr_t>(range.BaseAddress) + range.RegionSize) {
    if (VirtualQuery(reinterpret_cast<const void*>(at), &range, sizeof range) == 0) break;
    const std::uint64_t start = reinterpret_cast<std::uintptr_t>(range.BaseAddress);
    if (range.State != MEM_FREE)
      total += std::min<std::uint64_t>(start + range.RegionSize, k4GiB) - start;
  }
  return total;
}

}  // namespace hdftest
