/*
 * Maps two pages, makes the second inaccessible and places the record against the boundary, so its
 * last byte is the last readable one.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

#include "guarded_record.h"

namespace tablora::test {

GuardedRecord::GuardedRecord() : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
  void* pages =
      ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::runtime_error("mmap");
  pages_ = pages;
  auto* guard = static_cast<char*>(pages_) + page_;
  // A constructor that throws gets no destructor call, so a failure here has to unmap the pages
  // itself.
  if (::mprotect(guard, page_, PROT_NONE) != 0) {
    ::munmap(pages_, 2 * page_);
    throw std::runtime_error("mprotect");
  }
  infos_ = reinterpret_cast<THDFInfos*>(guard - sizeof(THDFInfos));
}

GuardedRecord::~GuardedRecord() { ::munmap(pages_, 2 * page_); }

}  // namespace tablora::test
