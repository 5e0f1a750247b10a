/*
 * Turns an errno value into a thrown Failure carrying strerror's text.
 */
#include "failure.h"

#include <cstring>

namespace hdflib {

void FailWithErrno(std::int32_t status, const std::string& prefix, int errnum) {
  throw Failure(status, prefix + ": " + std::strerror(errnum));
}

}  // namespace hdflib
