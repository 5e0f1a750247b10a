/*
 * Commits two pages and bars access to the second, so that the record, placed just below it, ends
 * at the last readable byte.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdexcept>

#include "guarded_record.h"

namespace tablora::test {

GuardedRecord::GuardedRecord() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  page_ = system.dwPageSize;
  pages_ = VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages_ == nullptr) throw std::runtime_error("VirtualAlloc");
  auto* guard = static_cast<char*>(pages_) + page_;
  DWORD previous = 0;
  if (!VirtualProtect(guard, page_, PAGE_NOACCESS, &previous)) {
    // The destructor does not run after a throwing constructor. MEM_RELEASE frees the whole
    // reservation and demands a size of 0.
    VirtualFree(pages_, 0, MEM_RELEASE);
    throw std::runtime_error("VirtualProtect");
  }
  infos_ = reinterpret_cast<THDFInfos*>(guard - sizeof(THDFInfos));
}

GuardedRecord::~GuardedRecord() { VirtualFree(pages_, 0, MEM_RELEASE); }

}  // namespace tablora::test
