// Reading a workbook back from the bytes that will become the file, before
// it replaces anything: what went wrong between the writer and the disk
// (a device that drops writes, a file system that lies) shows here. Each
// part is unzipped with minizip and parsed with expat as it comes, in
// constant memory.
#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tablora/export_table.h"
#include "workbook.h"

namespace tablora {
namespace {

constexpr std::size_t kFieldsPerRow = 1 + ProviderRecordSize / 2;
constexpr std::size_t kReadSize = std::size_t{256} << 10;

[[noreturn]] void Incomplete(const std::string& why) {
  throw EInOutError(InOutErrc::kIncomplete, "The workbook written is not complete: " + why);
}

// Counts the sheet's rows and, in each, the cells that hold text.
struct SheetCount {
  std::size_t rows = 0;
  std::size_t cells = 0;      // in the row being read
  std::size_t textCells = 0;  // of them
  std::string fault;          // the first row that is not as it should be

  void StartElement(const char* name, const char** attributes) {
    if (name[0] == 'c' && name[1] == '\0') {
      ++cells;
      for (const char** a = attributes; a[0] != nullptr; a += 2)
        if (a[0][0] == 't' && a[0][1] == '\0' && std::strcmp(a[1], "inlineStr") == 0) ++textCells;
    } else if (std::strcmp(name, "row") == 0) {
      ++rows;
      cells = textCells = 0;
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

using Parser = std::unique_ptr<XML_ParserStruct, ParserFreer>;

Parser NewParser() {
  Parser parser(XML_ParserCreate(nullptr));
  if (!parser) throw EInOutError(InOutErrc::kNoMemory);
  return parser;
}

Parser SheetParser(SheetCount& count) {
  Parser parser = NewParser();
  XML_SetUserData(parser.get(), &count);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        static_cast<SheetCount*>(data)->StartElement(name, attributes);
      },
      [](void* data, const XML_Char* name) { static_cast<SheetCount*>(data)->EndElement(name); });
  return parser;
}

// Unzips the current entry whole, handing its bytes to read as they come
// and a last call with none: it must be complete (every byte its header
// counts) and with its CRC-32 intact.
void ReadPart(unzFile zip, const std::string& part, std::uint64_t size, const PartReader& read,
              char* buffer) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) Incomplete("its part " + part + " cannot be unpacked");
  std::uint64_t total = 0;
  for (;;) {
    const int length = unzReadCurrentFile(zip, buffer, kReadSize);
    if (length < 0) Incomplete("its part " + part + " cannot be unpacked");
    total += static_cast<std::uint64_t>(length);
    read(buffer, static_cast<std::size_t>(length));
    if (length == 0) break;
  }
  // unzCloseCurrentFile checks the CRC-32 only once every byte is read.
  if (total != size || unzCloseCurrentFile(zip) != UNZ_OK)
    Incomplete("its part " + part + " is damaged");
}

// A reader of a part that must be well-formed XML.
PartReader XmlReader(const std::string& part, XML_Parser parser) {
  return [&part, parser](const char* data, std::size_t size) {
    if (XML_Parse(parser, data, static_cast<int>(size), size == 0) != XML_STATUS_OK)
      Incomplete("its part " + part + " is cut or damaged (" +
                 XML_ErrorString(XML_GetErrorCode(parser)) + ")");
  };
}

}  // namespace

namespace {

void CheckParts(unzFile zip, const PartReader& readSheet) {
  const std::vector<std::string>& parts = WorkbookParts();
  std::vector<bool> seen(parts.size());
  const auto buffer = std::unique_ptr<char[]>(new char[kReadSize]);  // left unset
  int status = unzGoToFirstFile(zip);
  for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[256];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      Incomplete("its list of parts is damaged");
    const auto known = std::find(parts.begin(), parts.end(), name);
    if (known == parts.end()) Incomplete(std::string("it has a part of no workbook's: ") + name);
    const std::size_t index = static_cast<std::size_t>(known - parts.begin());
    if (seen[index]) Incomplete(std::string("it has the part ") + name + " twice");
    seen[index] = true;
    if (*known == kWorkbookSheetPart) {
      ReadPart(zip, *known, info.uncompressed_size, readSheet, buffer.get());
    } else {
      const Parser parser = NewParser();
      ReadPart(zip, *known, info.uncompressed_size, XmlReader(*known, parser.get()), buffer.get());
    }
  }
  if (status != UNZ_END_OF_LIST_OF_FILE) Incomplete("its list of parts is damaged");
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!seen[i]) Incomplete("it has no part " + parts[i]);
}

}  // namespace

void CheckWorkbookParts(ContentSink& content, const PartReader& readSheet) {
  SinkZipFile file(content);
  try {
    const std::unique_ptr<void, ZipCloser> zip(unzOpen2_64("", file.Functions()));
    if (!zip) Incomplete("it is no zip file");
    CheckParts(zip.get(), readSheet);
  } catch (const EInOutError&) {
    // What the content could not give is its own failure.
    if (file.Error()) std::rethrow_exception(file.Error());
    throw;
  }
}

void CheckWorkbook(ContentSink& content, std::size_t records) {
  SheetCount count;
  const Parser parser = SheetParser(count);
  const std::string part = kWorkbookSheetPart;
  CheckWorkbookParts(content, XmlReader(part, parser.get()));
  if (!count.fault.empty()) Incomplete(count.fault);
  if (count.rows != records + 1)
    Incomplete("its sheet has " + std::to_string(count.rows) + " rows of " +
               std::to_string(records + 1));
}

[[noreturn]] void WorkbookIncomplete(const std::string& why) { Incomplete(why); }

}  // namespace tablora
