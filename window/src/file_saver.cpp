// The desktop's saves: the table to the file named.
#include "tablora/export_table.h"
#include "tablora/window_logic.h"

namespace tablora {
namespace {

// How long a save to a FIFO, socket or pipe waits for its reader to take
// more before it gives up: the window must not freeze on a reader that
// stopped.
constexpr int kStreamTimeoutMs = 10000;

class FileTableSaver final : public TableSaver {
 public:
  void SaveTable(const std::string& name, const THDFBlock& table,
                 const std::optional<SourceFile>& source) override {
    SaveOptions options;
    options.source = source;
    options.streamTimeoutMs = kStreamTimeoutMs;
    ExportTable(name, table, options);
  }
};

}  // namespace

TableSaver& FileSaver() {
  static FileTableSaver saver;
  return saver;
}

}  // namespace tablora
