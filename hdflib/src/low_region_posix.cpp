#include "low_region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "HDFlib.h"
#include "failure.h"

namespace hdflib {

namespace {

constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;

bool EndsBelowLimit(const void* base, std::size_t length) {
  return reinterpret_cast<std::uintptr_t>(base) + std::uint64_t{length} < kLimit;
}

#if defined(__x86_64__) && defined(MAP_32BIT)

// MAP_32BIT asks the kernel for an address in the low 2 GiB.
void* MapLow(std::size_t length) {
  void* base =
      mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

#else

// Without MAP_32BIT, try fixed addresses below 4 GiB one after the other.
// A kernel that does not know MAP_FIXED_NOREPLACE takes the address as a
// mere hint, so the address returned is checked.
void* MapLow(std::size_t length) {
  constexpr std::uint64_t kStep = 0x1000'0000;
  for (std::uint64_t hint = kStep; hint + length < kLimit; hint += kStep) {
    void* wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(hint));
    void* base = mmap(wanted, length, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (base == wanted) return base;
    if (base != MAP_FAILED) munmap(base, length);
  }
  errno = ENOMEM;
  return nullptr;
}

#endif

// Large files are read into transparent huge pages: with 4 KiB pages,
// faulting the memory in and walking it for the checksums costs many times
// the reading itself.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t length, std::size_t unit) {
  return (length + unit - 1) / unit * unit;
}

// Maps length bytes below 4 GiB; for a large length, aligned to a huge page
// and rounded up to whole huge pages. Returns the start, or null with errno.
std::uint8_t* MapRegion(std::size_t length, std::size_t& mapped) {
  if (length < kHugePage) {
    mapped = length;
    return static_cast<std::uint8_t*>(MapLow(length));
  }
  mapped = RoundUp(length, kHugePage);
  auto* raw = static_cast<std::uint8_t*>(MapLow(mapped + kHugePage));
  if (raw == nullptr) return nullptr;
  auto* start =
      reinterpret_cast<std::uint8_t*>(RoundUp(reinterpret_cast<std::uintptr_t>(raw), kHugePage));
  if (start != raw) munmap(raw, static_cast<std::size_t>(start - raw));
  munmap(start + mapped, static_cast<std::size_t>(raw + kHugePage - start));
  madvise(start, mapped, MADV_HUGEPAGE);  // only advice: no harm if refused
  return start;
}

}  // namespace

LowRegion::LowRegion(std::size_t length) {
  std::size_t mapped = 0;
  std::uint8_t* base = MapRegion(length, mapped);
  if (base != nullptr && !EndsBelowLimit(base, mapped)) {
    munmap(base, mapped);
    base = nullptr;
    errno = ENOMEM;
  }
  if (base == nullptr)
    FailWithErrno(HDF_E_ADDRESS_SPACE, "cannot place the file's data below 4 GiB", errno);
  base_ = base;
  length_ = length;
  mapped_ = mapped;
}

void LowRegion::MakeReadOnly() { mprotect(base_, mapped_, PROT_READ); }

void LowRegion::ShrinkTo(std::size_t length) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t kept = std::max(RoundUp(length, page), page);
  if (base_ == nullptr) return;
  length_ = std::min(length, length_);
  if (kept >= mapped_) return;
  munmap(base_ + kept, mapped_ - kept);
  mapped_ = kept;
}

void LowRegion::Release() noexcept {
  if (base_ != nullptr) munmap(base_, mapped_);
  base_ = nullptr;
  length_ = 0;
  mapped_ = 0;
}

}  // namespace hdflib
