// Memory below 4 GiB in WebAssembly: its 32-bit address space ends there,
// so any block of the heap serves.
#include <cerrno>
#include <cstdlib>

#include "HDFlib.h"
#include "failure.h"
#include "low_region.h"

namespace hdflib {

LowRegion::LowRegion(std::size_t length) {
  auto* base = static_cast<std::uint8_t*>(std::malloc(length));
  if (base == nullptr)
    FailWithErrno(HDF_E_ADDRESS_SPACE, "no memory left for the file's data", ENOMEM);
  base_ = base;
  length_ = length;
  mapped_ = length;
}

// WebAssembly's memory has no protection to set.
void LowRegion::MakeReadOnly() {}

// The block keeps its place (its addresses are handed out) and its size:
// a heap block cannot give back its end where it lies.
void LowRegion::ShrinkTo(std::size_t length) {
  if (length < length_) length_ = length;
}

void LowRegion::Release() noexcept {
  std::free(base_);
  base_ = nullptr;
  length_ = 0;
  mapped_ = 0;
}

}  // namespace hdflib
