// The read-back that guards every workbook, handed workbooks directly: a
// whole one passes, and each way of being cut, damaged or wrong is told.
#include <zip.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "export_test_support.h"

namespace tablora::test {
namespace {

constexpr char kSheet[] = "xl/worksheets/sheet1.xml";
const std::string kPrefix = "The workbook written is not complete: ";

std::string Row(int number, int textCells, const char* lastType = "inlineStr") {
  std::string row = "<row r=\"" + std::to_string(number) + "\">";
  for (int cell = 0; cell < textCells; ++cell)
    row += std::string("<c t=\"") + (cell + 1 == textCells ? lastType : "inlineStr") +
           "\"><is><t>0001</t></is></c>";
  return row + "</row>";
}

std::string Sheet(const std::string& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData>" +
         rows + "</sheetData></worksheet>";
}

// A small XML part: what each part but the sheet holds here. Its text
// "Tablora" is the place a test changes to break the CRC alone.
std::string Part(const std::string& root) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">Tablora</" + root + ">\n";
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// The parts of a workbook of ours, in their order, with a sheet of the
// header and two rows.
Entries WholeWorkbook() {
  return {{"[Content_Types].xml", Part("Types")},
          {"_rels/.rels", Part("Relationships")},
          {"docProps/app.xml", Part("Properties")},
          {"docProps/core.xml", Part("cp:coreProperties")},
          {"xl/workbook.xml", Part("workbook")},
          {"xl/_rels/workbook.xml.rels", Part("Relationships")},
          {"xl/styles.xml", Part("styleSheet")},
          {kSheet, Sheet(Row(1, 9) + Row(2, 9) + Row(3, 9))}};
}

Entries With(Entries entries, const std::string& name, const std::string& content) {
  for (auto& entry : entries)
    if (entry.first == name) entry.second = content;
  return entries;
}

Entries Without(Entries entries, const std::string& name) {
  std::erase_if(entries, [&](const auto& entry) { return entry.first == name; });
  return entries;
}

Entries Plus(Entries entries, const std::string& name, const std::string& content) {
  entries.emplace_back(name, content);
  return entries;
}

// A zip file of the entries, as minizip writes it; deflated, or stored
// (their bytes as they are) where stored.
void WriteZip(const std::string& path, const Entries& entries, bool stored = false) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : entries) {
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                    stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())),
              ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// What the check says of the file at path, read into memory: "" when all
// holds.
std::string CheckError(const std::string& path, std::size_t records) {
  try {
    MemorySink content;
    content.Write(ReadFile(path));
    CheckWorkbook(content, records);
  } catch (const EInOutError& error) {
    return error.what();
  }
  return "";
}

TEST(CheckWorkbook, TellsEachWayOfBeingCutOrWrong) {
  const TemporaryFolder folder;
  const Entries whole = WholeWorkbook();
  const std::string sheet = whole.back().second;
  const struct {
    const char* name;
    Entries entries;
    std::string error;
  } cases[] = {
      {"Whole", whole, ""},
      {"PartMissing", Without(whole, "xl/styles.xml"), "it has no part xl/styles.xml"},
      {"SheetMissing", Without(whole, kSheet), "it has no part xl/worksheets/sheet1.xml"},
      {"PartEmpty", With(whole, "xl/workbook.xml", ""),
       "its part xl/workbook.xml is cut or damaged (no element found)"},
      {"PartCutInATag", With(whole, "docProps/app.xml", Part("Properties").substr(0, 50)),
       "its part docProps/app.xml is cut or damaged (unclosed token)"},
      {"PartCutAfterATag", With(whole, "[Content_Types].xml", Part("Types").substr(0, 52)),
       "its part [Content_Types].xml is cut or damaged (no element found)"},
      {"ExtraPart", Plus(whole, "xl/extra.xml", Part("extra")),
       "it has a part of no workbook's: xl/extra.xml"},
      {"PartTwice", Plus(whole, "xl/styles.xml", Part("styleSheet")),
       "it has the part xl/styles.xml twice"},
      {"SheetCutInARow", With(whole, kSheet, sheet.substr(0, sheet.size() / 2)),
       "its part xl/worksheets/sheet1.xml is cut or damaged (unclosed token)"},
      {"SheetCutAfterARow", With(whole, kSheet, sheet.substr(0, sheet.find("<row r=\"3\""))),
       "its part xl/worksheets/sheet1.xml is cut or damaged (no element found)"},
      {"RowMissing", With(whole, kSheet, Sheet(Row(1, 9) + Row(2, 9))),
       "its sheet has 2 rows of 3"},
      {"RowTooMany", With(whole, kSheet, Sheet(Row(1, 9) + Row(2, 9) + Row(3, 9) + Row(4, 9))),
       "its sheet has 4 rows of 3"},
      {"CellMissing", With(whole, kSheet, Sheet(Row(1, 9) + Row(2, 8) + Row(3, 9))),
       "row 2 has 8 text cells of 9"},
      {"NumberCell", With(whole, kSheet, Sheet(Row(1, 9) + Row(2, 9) + Row(3, 9, "n"))),
       "row 3 has 8 text cells of 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path(std::string(c.name) + ".xlsx");
    WriteZip(path, c.entries);
    EXPECT_EQ(CheckError(path, 2), c.error.empty() ? "" : kPrefix + c.error);
  }

  // No zip at all, and a zip cut short.
  WriteFile(folder.Path("text.xlsx"), sheet);
  EXPECT_EQ(CheckError(folder.Path("text.xlsx"), 2), kPrefix + "it is no zip file");
  const std::string zip = ReadFile(folder.Path("Whole.xlsx"));
  WriteFile(folder.Path("cut.xlsx"), zip.substr(0, zip.size() - 30));
  EXPECT_EQ(CheckError(folder.Path("cut.xlsx"), 2), kPrefix + "it is no zip file");
}

// A part whose bytes changed where it is still well-formed XML: only its
// CRC-32 tells. Each part in turn, stored so that its text lies in the zip
// as it is.
TEST(CheckWorkbook, TellsEveryPartWhoseCrcIsBroken) {
  const TemporaryFolder folder;
  const Entries whole = WholeWorkbook();
  WriteZip(folder.Path("stored.xlsx"), whole, true);
  const std::string zip = ReadFile(folder.Path("stored.xlsx"));
  ASSERT_EQ(CheckError(folder.Path("stored.xlsx"), 2), "");
  std::size_t at = 0;
  for (const auto& [name, content] : whole) {
    SCOPED_TRACE(name);
    // The part's text, after its local header with its name.
    const std::size_t start = zip.find(content, zip.find(name, at) + name.size());
    ASSERT_NE(start, std::string::npos);
    at = start + content.size();
    const std::size_t text = content.find(name == kSheet ? "0001" : "Tablora");
    std::string damaged = zip;
    damaged[start + text] = name == kSheet ? '2' : 't';
    WriteFile(folder.Path("damaged.xlsx"), damaged);
    EXPECT_EQ(CheckError(folder.Path("damaged.xlsx"), 2),
              kPrefix + "its part " + name + " is damaged");
  }
}

// What the export writes passes, with the rows of its table.
TEST(CheckWorkbook, PassesEveryWorkbookTheExportWrites) {
  const TemporaryFolder folder;
  for (const std::size_t records : {0, 1, 2, 300}) {
    SCOPED_TRACE(records);
    const LowMemoryTable table(RandomRecords(records, 7));
    SaveOptions options;
    options.format = TableFormat::kWorkbook;
    ASSERT_EQ(ExportError(folder.Path("out.xlsx"), table.Block(), options), "");
    EXPECT_EQ(CheckError(folder.Path("out.xlsx"), records), "");
    EXPECT_NE(CheckError(folder.Path("out.xlsx"), records + 1), "");
  }
}

}  // namespace
}  // namespace tablora::test
