// Tables below 4 GiB, followed by an inaccessible page: VirtualAlloc at the
// first free place found below 4 GiB.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "export_test_support.h"

namespace tablora::test {
namespace {

// Tries one fixed address after another, because VirtualAlloc without one may choose a place above
// 4 GiB. Starting at 1 MiB avoids address 0, which would mean "anywhere"; the steps are multiples
// of the 64 KiB allocation granularity, so no address gets rounded down.
void* AllocateBelow4GiB(std::size_t size) {
  constexpr std::uint64_t kStep = 1 << 20;
  for (std::uint64_t address = kStep; address + size < (std::uint64_t{1} << 32); address += kStep) {
    void* place = VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size,
                               MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (place != nullptr) return place;
  }
  throw std::runtime_error("no memory free below 4 GiB");
}

}  // namespace

LowMemoryTable::LowMemoryTable(const Bytes& bytes, std::size_t readable) {
  readable = std::min(readable, bytes.size());
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  const std::size_t dataPages = (readable + page - 1) / page;
  mappingSize_ = (dataPages + 1) * page;
  mapping_ = AllocateBelow4GiB(mappingSize_);
  auto* guard = static_cast<std::uint8_t*>(mapping_) + dataPages * page;
  DWORD previous = 0;
  if (!VirtualProtect(guard, page, PAGE_NOACCESS, &previous)) {
    // MEM_RELEASE requires size 0 and frees the whole reservation, guard page included.
    VirtualFree(mapping_, 0, MEM_RELEASE);
    throw std::runtime_error("VirtualProtect failed");
  }
  // The data ends exactly at the guard, so it seldom starts on a page boundary: 5000 bytes in two
  // 4096-byte pages start at offset 8192 - 5000 = 3192.
  std::uint8_t* data = guard - readable;
  std::copy_n(bytes.begin(), readable, data);
  block_.Size = static_cast<std::uint32_t>(bytes.size());
  // The cast loses nothing, since the whole allocation lies below 4 GiB.
  block_.Data = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
}

LowMemoryTable::~LowMemoryTable() { VirtualFree(mapping_, 0, MEM_RELEASE); }

}  // namespace tablora::test
