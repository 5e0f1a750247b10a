// Reading a workbook back before it replaces anything: libxlsxwriter does
// not report every failure (its scratch files are written unchecked), so
// the file it made is checked instead. The sheet is unzipped with minizip
// and parsed with expat as it comes, in constant memory.
#include <expat.h>

#include <cstring>
#include <memory>
#include <string>

#include "tablora/export_table.h"
#include "workbook.h"
#include "workbook_system.h"

namespace tablora {
namespace {

constexpr char kSheetEntry[] = "xl/worksheets/sheet1.xml";
constexpr std::size_t kFieldsPerRow = 1 + ProviderRecordSize / 2;
constexpr std::size_t kReadSize = std::size_t{64} << 10;

[[noreturn]] void Incomplete(const std::string& why) {
  throw EInOutError(kWorkbookInOutError, "The workbook written is not complete: " + why);
}

// Counts the sheet's rows and, in each, the cells that hold text.
struct SheetCount {
  std::size_t rows = 0;
  std::size_t cells = 0;      // in the row being read
  std::size_t textCells = 0;  // of them
  std::string fault;          // the first row that is not as it should be

  void StartElement(const char* name, const char** attributes) {
    if (std::strcmp(name, "row") == 0) {
      ++rows;
      cells = textCells = 0;
    } else if (std::strcmp(name, "c") == 0) {
      ++cells;
      for (const char** a = attributes; a[0] != nullptr; a += 2)
        if (std::strcmp(a[0], "t") == 0 && std::strcmp(a[1], "inlineStr") == 0) ++textCells;
    }
  }
  void EndElement(const char* name) {
    if (std::strcmp(name, "row") != 0 || !fault.empty()) return;
    if (cells != kFieldsPerRow || textCells != kFieldsPerRow)
      fault = "row " + std::to_string(rows) + " has " + std::to_string(textCells) +
              " text cells of " + std::to_string(kFieldsPerRow);
  }
};

struct ZipCloser {
  void operator()(unzFile zip) const { unzClose(zip); }
};
struct ParserFreer {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

void CheckWorkbook(const std::string& path, std::size_t records) {
  const std::unique_ptr<void, ZipCloser> zip(OpenZipToRead(path));
  if (!zip) Incomplete("it is no zip file");
  if (unzLocateFile(zip.get(), kSheetEntry, 1) != UNZ_OK || unzOpenCurrentFile(zip.get()) != UNZ_OK)
    Incomplete("it has no sheet");

  SheetCount count;
  const std::unique_ptr<XML_ParserStruct, ParserFreer> parser(XML_ParserCreate(nullptr));
  if (!parser) throw EInOutError(kWorkbookNoMemory);
  XML_SetUserData(parser.get(), &count);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        static_cast<SheetCount*>(data)->StartElement(name, attributes);
      },
      [](void* data, const XML_Char* name) { static_cast<SheetCount*>(data)->EndElement(name); });

  const auto buffer = std::unique_ptr<char[]>(new char[kReadSize]);  // left unset
  for (;;) {
    const int length = unzReadCurrentFile(zip.get(), buffer.get(), kReadSize);
    if (length < 0) Incomplete("its sheet cannot be unpacked");
    if (XML_Parse(parser.get(), buffer.get(), length, length == 0) != XML_STATUS_OK)
      Incomplete("its sheet is cut or damaged (" +
                 std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + ")");
    if (length == 0) break;
  }
  // The check of the sheet's CRC-32.
  if (unzCloseCurrentFile(zip.get()) != UNZ_OK) Incomplete("its sheet is damaged");
  if (!count.fault.empty()) Incomplete(count.fault);
  if (count.rows != records + 1)
    Incomplete("its sheet has " + std::to_string(count.rows) + " rows of " +
               std::to_string(records + 1));
}

}  // namespace tablora
