// Builds without libxlsxwriter write CSV only: ExportTable and WriteTable
// refuse a workbook before they get here, and the tools ask
// WorkbooksSupported() before they offer one.
#include <cerrno>

#include "tablora/export_table.h"
#include "workbook.h"

namespace tablora {

bool WorkbooksSupported() { return false; }

void WriteWorkbook(const std::string&, const std::uint8_t*, std::uint32_t) {
  throw EInOutError(ENOSYS, NoWorkbooksText);
}

}  // namespace tablora
