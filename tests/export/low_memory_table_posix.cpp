// Tables below 4 GiB, followed by an inaccessible page: mmap.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "export_test_support.h"

namespace tablora::test {

LowMemoryTable::LowMemoryTable(const Bytes& bytes, std::size_t readable) {
  // Clamped so that copy_n never reads past the end of bytes.
  readable = std::min(readable, bytes.size());
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 readable bytes give 9095 / 4096 = 2. Zero
  // bytes give 0, and the mapping is then the guard page alone.
  const std::size_t dataPages = (readable + page - 1) / page;
  mappingSize_ = (dataPages + 1) * page;
  mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE,
                  MAP_32BIT | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::runtime_error("mmap below 4 GiB failed");
  auto* guard = static_cast<std::uint8_t*>(mapping_) + dataPages * page;
  if (mprotect(guard, page, PROT_NONE) != 0) {
    // The destructor does not run for an object whose constructor throws, so the mapping must be
    // released here.
    munmap(mapping_, mappingSize_);
    throw std::runtime_error("mprotect failed");
  }
  std::uint8_t* data = guard - readable;
  std::copy_n(bytes.begin(), readable, data);
  // Size counts all the bytes, even those beyond readable, so code that trusts it runs into the
  // guard page.
  block_.Size = static_cast<std::uint32_t>(bytes.size());
  block_.Data = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
}

LowMemoryTable::~LowMemoryTable() { munmap(mapping_, mappingSize_); }

}  // namespace tablora::test
