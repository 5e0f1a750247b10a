// Builds without libxlsxwriter write CSV only; callers ask
// WorkbooksSupported() before they offer or write a workbook.
#include <cerrno>

#include "tablora/export_table.h"
#include "workbook.h"

namespace tablora {

bool WorkbooksSupported() { return false; }

void WriteWorkbook(const std::string&, const std::uint8_t*, std::uint32_t) {
  throw EInOutError(ENOSYS, "this build writes no workbooks");
}

}  // namespace tablora
