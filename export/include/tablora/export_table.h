// Writing the provider table of a table block as a CSV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "HDFlib.h"

namespace tablora {

// The program's input/output error: a failed file operation, with the
// system's error number (errno) and a short text for the user, such as
// "File access denied" or "I/O error 5".
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int errorCode);
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// The user's text for a system error number.
std::string InOutErrorText(int errorCode);

inline constexpr std::uint32_t ProviderRecordSize = 16;
inline constexpr char CsvHeader[] =
    "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3";

// Writes the provider table held in block's data to the CSV file fileName,
// creating it or replacing its whole content. Raises EInOutError on failure;
// the file then keeps its old content (or stays absent).
void ExportTable(const std::string& fileName, const THDFBlock& block);

}  // namespace tablora
