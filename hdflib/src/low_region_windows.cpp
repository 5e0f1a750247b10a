// Memory below 4 GiB on Windows. VirtualAlloc has no "anywhere below 4 GiB"
// (VirtualAlloc2 has, but only from Windows 10 on), so the address space is
// walked with VirtualQuery for a free range that ends below the limit, and
// that range is asked for at its address. Another thread may take it in
// between: then the walk goes on above it.
//
// The whole region is committed at once. Committed pages that were never
// touched take no physical memory, so a stream read into a region as large
// as the limit costs the pages it fills; they count against the commit
// limit until ShrinkTo decommits the rest.
#include "low_region.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

#include "HDFlib.h"
#include "system_error_windows.h"

namespace hdflib {

namespace {

constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;

bool EndsBelowLimit(std::uintptr_t base, std::size_t length) {
  return base + std::uint64_t{length} < kLimit;
}

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit) {
  return (value + unit - 1) / unit * unit;
}

const SYSTEM_INFO& System() {
  static const SYSTEM_INFO info = [] {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system;
  }();
  return info;
}

// The lowest free range of length bytes from address from on, starting on
// the allocation granularity (where VirtualAlloc places reservations) and
// ending below 4 GiB; 0 when there is none.
std::uintptr_t FindFreeRange(std::size_t length, std::uintptr_t from) {
  const std::uintptr_t granule = System().dwAllocationGranularity;
  std::uintptr_t at = from;
  while (at < kLimit) {
    MEMORY_BASIC_INFORMATION range{};
    if (VirtualQuery(reinterpret_cast<const void*>(at), &range, sizeof range) == 0) return 0;
    const std::uintptr_t end =
        reinterpret_cast<std::uintptr_t>(range.BaseAddress) + range.RegionSize;
    if (range.State == MEM_FREE) {
      const std::uintptr_t start = RoundUp(at, granule);
      if (start < end && end - start >= length && EndsBelowLimit(start, length)) return start;
    }
    if (end <= at) return 0;
    at = end;
  }
  return 0;
}

// Reserves and commits length bytes below 4 GiB. Returns the start, or
// null with the reason's error code in code. A range that another thread
// takes between the walk and the VirtualAlloc, or that the system keeps
// for itself though it shows it as free, is passed over: the walk goes on
// above it.
std::uint8_t* AllocateLow(std::size_t length, DWORD& code) {
  const std::uintptr_t granule = System().dwAllocationGranularity;
  std::uintptr_t from = reinterpret_cast<std::uintptr_t>(System().lpMinimumApplicationAddress);
  for (;;) {
    const std::uintptr_t start = FindFreeRange(length, from);
    if (start == 0) break;
    void* base = VirtualAlloc(reinterpret_cast<void*>(start), length, MEM_RESERVE | MEM_COMMIT,
                              PAGE_READWRITE);
    if (base == nullptr) {
      code = GetLastError();
      if (code != ERROR_INVALID_ADDRESS) return nullptr;
      from = start + granule;
      continue;
    }
    if (reinterpret_cast<std::uintptr_t>(base) == start && EndsBelowLimit(start, length))
      return static_cast<std::uint8_t*>(base);
    VirtualFree(base, 0, MEM_RELEASE);
    from = start + granule;
  }
  code = ERROR_NOT_ENOUGH_MEMORY;
  return nullptr;
}

}  // namespace

LowRegion::LowRegion(std::size_t length) {
  const std::size_t mapped = RoundUp(length, System().dwPageSize);
  DWORD code = 0;
  std::uint8_t* base = AllocateLow(mapped, code);
  if (base == nullptr)
    FailWithSystemError(HDF_E_ADDRESS_SPACE, "cannot place the file's data below 4 GiB", code);
  base_ = base;
  length_ = length;
  mapped_ = mapped;
}

void LowRegion::MakeReadOnly() {
  DWORD previous = 0;
  if (base_ != nullptr) VirtualProtect(base_, mapped_, PAGE_READONLY, &previous);
}

// The pages beyond are decommitted; their addresses stay reserved until
// Release, which gives back the whole reservation at once.
void LowRegion::ShrinkTo(std::size_t length) {
  if (base_ == nullptr) return;
  const std::size_t page = System().dwPageSize;
  const std::size_t kept = std::max<std::size_t>(RoundUp(length, page), page);
  length_ = std::min(length, length_);
  if (kept >= mapped_) return;
  VirtualFree(base_ + kept, mapped_ - kept, MEM_DECOMMIT);
  mapped_ = kept;
}

void LowRegion::Release() noexcept {
  if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  base_ = nullptr;
  length_ = 0;
  mapped_ = 0;
}

}  // namespace hdflib
