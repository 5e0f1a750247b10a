// Saving the provider table: its format writes into a SaveFile, which
// knows nothing of it.
#include "tablora/export_table.h"

#include "tablora/file_ops.h"

namespace tablora {
namespace {

// A workbook goes back over what it wrote: a stream's is held until it is
// whole and checked. CSV streams as it is made.
SaveOptions ForFormat(SaveOptions options) {
  options.holdStreamContent = options.format == TableFormat::kWorkbook;
  return options;
}

void SaveTable(SaveFile& save, const std::uint8_t* data, std::uint32_t size,
               const SaveOptions& options) {
  if (options.format == TableFormat::kWorkbook && save.ToTerminal())
    throw EInOutError(InOutErrc::kTerminal, "A workbook is not written to a terminal");
  WriteTableContent(save, data, size, options.format);
  save.Commit();
}

}  // namespace

void WriteTable(int fd, const std::uint8_t* data, std::uint32_t size, const SaveOptions& options) {
  CheckFormat(data, size, options.format);
  SaveFile save(fd, "-", ForFormat(options));
  SaveTable(save, data, size, options);
}

void ExportTable(const std::string& fileName, const THDFBlock& block, const SaveOptions& options) {
  ExportTable(fileName, block, options, SystemFileOps());
}

void ExportTable(const std::string& fileName, const THDFBlock& block, const SaveOptions& options,
                 FileOps& ops) {
  const std::uint8_t* const data = HDF_BlockData(&block);
  CheckFormat(data, block.Size, options.format);
  SaveFile save(fileName, ForFormat(options), ops);
  SaveTable(save, data, block.Size, options);
}

}  // namespace tablora
