// libxlsxwriter linked in, where it is built from Debian's sources with the
// program (Windows, and WebAssembly for the page in the browser).
#include "workbook_system.h"

namespace tablora {

const XlsxWriter& XlsxWriterLibrary() {
  static const XlsxWriter library{workbook_new_opt,       workbook_add_worksheet,
                                  workbook_add_format,    workbook_close,
                                  lxw_workbook_free,      format_set_bold,
                                  worksheet_set_column,   worksheet_freeze_panes,
                                  worksheet_write_string, lxw_strerror};
  return library;
}

}  // namespace tablora
