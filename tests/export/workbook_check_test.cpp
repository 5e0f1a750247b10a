// The read-back that guards every workbook, handed workbooks directly: a
// whole one passes, and each way of being cut or wrong is told.
#include <zip.h>

#include <gtest/gtest.h>

#include <string>

#include "export_test_support.h"

namespace tablora::test {
namespace {

constexpr char kSheet[] = "xl/worksheets/sheet1.xml";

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

// A zip file with one entry, as minizip writes it.
void WriteZip(const std::string& path, const char* entry, const std::string& content) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zipOpenNewFileInZip64(zip, entry, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0),
            ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())),
            ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::string CheckError(const std::string& path, std::size_t records) {
  try {
    CheckWorkbook(path, records);
  } catch (const EInOutError& error) {
    return error.what();
  }
  return "";
}

TEST(CheckWorkbook, TellsEachWayOfBeingCut) {
  const TemporaryFolder folder;
  const std::string whole = Sheet(Row(1, 9) + Row(2, 9) + Row(3, 9));
  const std::string prefix = "The workbook written is not complete: ";
  const struct {
    const char* name;
    const char* entry;
    std::string sheet;
    std::string error;
  } cases[] = {
      {"Whole", kSheet, whole, ""},
      {"CutInARow", kSheet, whole.substr(0, whole.size() / 2),
       prefix + "its sheet is cut or damaged (unclosed token)"},
      {"CutAfterARow", kSheet, whole.substr(0, whole.find("<row r=\"3\"")),
       prefix + "its sheet is cut or damaged (no element found)"},
      {"RowMissing", kSheet, Sheet(Row(1, 9) + Row(2, 9)), prefix + "its sheet has 2 rows of 3"},
      {"RowTooMany", kSheet, Sheet(Row(1, 9) + Row(2, 9) + Row(3, 9) + Row(4, 9)),
       prefix + "its sheet has 4 rows of 3"},
      {"CellMissing", kSheet, Sheet(Row(1, 9) + Row(2, 8) + Row(3, 9)),
       prefix + "row 2 has 8 text cells of 9"},
      {"NumberCell", kSheet, Sheet(Row(1, 9) + Row(2, 9) + Row(3, 9, "n")),
       prefix + "row 3 has 8 text cells of 9"},
      {"NoSheet", "xl/worksheets/sheet2.xml", whole, prefix + "it has no sheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path(std::string(c.name) + ".xlsx");
    WriteZip(path, c.entry, c.sheet);
    EXPECT_EQ(CheckError(path, 2), c.error);
  }

  // No zip at all, and a zip cut short.
  WriteFile(folder.Path("text.xlsx"), whole);
  EXPECT_EQ(CheckError(folder.Path("text.xlsx"), 2), prefix + "it is no zip file");
  const std::string zip = ReadFile(folder.Path("Whole.xlsx"));
  WriteFile(folder.Path("cut.xlsx"), zip.substr(0, zip.size() - 30));
  EXPECT_EQ(CheckError(folder.Path("cut.xlsx"), 2), prefix + "it is no zip file");
  // A byte of the packed sheet changed: unpacking or its CRC-32 tells.
  std::string damaged = zip;
  damaged[60] = static_cast<char>(damaged[60] ^ 0x55);
  WriteFile(folder.Path("damaged.xlsx"), damaged);
  EXPECT_TRUE(CheckError(folder.Path("damaged.xlsx"), 2).starts_with(prefix));
}

// What the export writes passes, with the rows of its table.
TEST(CheckWorkbook, PassesEveryWorkbookTheExportWrites) {
  const TemporaryFolder folder;
  for (const std::size_t records : {0, 1, 300}) {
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
