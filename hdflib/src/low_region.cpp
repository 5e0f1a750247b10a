// What a low region is on every system: moving it, giving it back, its
// addresses. Placing it below 4 GiB is the system's: low_region_posix.cpp,
// low_region_windows.cpp.
#include "low_region.h"

#include <utility>

namespace hdflib {

LowRegion::LowRegion(LowRegion&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LowRegion& LowRegion::operator=(LowRegion&& other) noexcept {
  if (this != &other) {
    Release();
    base_ = std::exchange(other.base_, nullptr);
    length_ = std::exchange(other.length_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

LowRegion::~LowRegion() { Release(); }

std::uint32_t LowRegion::Address(std::size_t offset) const {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base_) + offset);
}

}  // namespace hdflib
