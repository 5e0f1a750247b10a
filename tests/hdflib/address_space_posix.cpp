#include "address_space.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace hdftest {

namespace {
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
}

// The bytes mapped below 4 GiB in this process, from /proc/self/maps.
std::uint64_t LowMappedBytes() {
  std::ifstream maps("/proc/self/maps");
  std::uint64_t total = 0;
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) == 2 && start < k4GiB)
      total += std::min<std::uint64_t>(end, k4GiB) - start;
  }
  return total;
}

}  // namespace hdftest
