#include "low_region.h"

#include <sys/mman.h>

#include <cerrno>
#include <utility>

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
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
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

}  // namespace

LowRegion::LowRegion(std::size_t length) {
  void* base = MapLow(length);
  if (base != nullptr && !EndsBelowLimit(base, length)) {
    munmap(base, length);
    base = nullptr;
    errno = ENOMEM;
  }
  if (base == nullptr) FailWithErrno(HDF_E_ADDRESS_SPACE, "cannot place the file's data below 4 GiB", errno);
  base_ = static_cast<std::uint8_t*>(base);
  length_ = length;
}

LowRegion::LowRegion(LowRegion&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), length_(std::exchange(other.length_, 0)) {}

LowRegion& LowRegion::operator=(LowRegion&& other) noexcept {
  if (this != &other) {
    Release();
    base_ = std::exchange(other.base_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

LowRegion::~LowRegion() { Release(); }

std::uint32_t LowRegion::Address(std::size_t offset) const {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base_) + offset);
}

void LowRegion::MakeReadOnly() { mprotect(base_, length_, PROT_READ); }

void LowRegion::Release() noexcept {
  if (base_ != nullptr) munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
}

}  // namespace hdflib
