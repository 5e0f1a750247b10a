// A THDFInfos that ends where an unreadable page begins, so that reading a
// byte past it crashes; and the system's reason for a missing file.
#pragma once

#include <cstddef>
#include <string>

#include "HDFlib.h"

namespace tablora::test {

class GuardedRecord {
 public:
  GuardedRecord();  // throws std::runtime_error when the pages cannot be had
  GuardedRecord(const GuardedRecord&) = delete;
  GuardedRecord& operator=(const GuardedRecord&) = delete;
  ~GuardedRecord();

  THDFInfos* Get() const { return infos_; }

 private:
  void* pages_ = nullptr;
  std::size_t page_ = 0;
  THDFInfos* infos_ = nullptr;
};

}  // namespace tablora::test
