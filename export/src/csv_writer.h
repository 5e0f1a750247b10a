// Writing the CSV text to an open descriptor through a FileOps, shared by
// WriteTable and ExportTable.
#pragma once

#include <cstdint>

#include "tablora/export_table.h"

namespace tablora {

// Writes the CSV text of the table at data to fd in large pieces, retrying
// short and interrupted writes. Raises EInOutError; fd stays open.
void WriteCsv(FileOps& ops, int fd, const std::uint8_t* data,
              std::uint32_t size);

}  // namespace tablora
