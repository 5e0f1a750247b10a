// The window's logic, driven through a view that records what it is asked
// and chooses files as a user would.
#include "tablora/window_logic.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_view.h"
#include "sample_files.h"
#include "tablora/import_table.h"
#include "temporary_folder.h"

namespace tablora {
namespace {

using test::ReadFile;
using test::TemporaryFolder;
using test::WriteFile;

constexpr char kTableSecondCsv[] =
    "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3\r\n"
    "Pr01,0001,0001,0200,1120,0010,0000,0000,0003\r\n"
    "Pr02,0001,0003,0200,1121,0012,0000,0000,0004\r\n"
    "Pr03,0002,0001,0300,0F80,0020,0001,0000,0007\r\n";

class WindowLogicTest : public ::testing::Test {
 protected:
  void SetUp() override { examples::WriteSampleFiles(folder_.Path()); }

  std::string Sample(const std::string& name) const { return folder_.Path(name); }

  void Open(const std::string& name, std::size_t typeIndex = 0) {
    view_.choices_.push_back(FileChoice{name, typeIndex});
    logic_.OpenClick();
  }
  void Save(const std::string& name) {
    view_.choices_.push_back(FileChoice{name, 0});
    logic_.SaveClick();
  }
  std::vector<std::string> TakeCalls() { return std::exchange(view_.calls_, {}); }

  TemporaryFolder folder_;
  RecordingView view_;
  WindowLogic logic_{view_};
};

using Calls = std::vector<std::string>;

TEST_F(WindowLogicTest, StartsWithNothingRead) {
  EXPECT_EQ(logic_.TableIndexRead(), -1);
  EXPECT_EQ(logic_.HDFHandleRead(), 0);
  EXPECT_FALSE(logic_.SaveEnabled());
  logic_.SaveClick();  // nothing to save: no dialog
  EXPECT_TRUE(view_.calls_.empty());
}

TEST_F(WindowLogicTest, OpenReadsTheTableEnablesSaveAndBeeps) {
  Open(Sample("table-second.hdf"));
  EXPECT_EQ(TakeCalls(), (Calls{"open dialog", "pending", "disable save", "enable save", "beep"}));
  EXPECT_EQ(logic_.TableIndexRead(), 1);
  EXPECT_GT(logic_.HDFHandleRead(), 0);
  EXPECT_TRUE(logic_.SaveEnabled());

  // A file without a table: Save goes off again, and no beep.
  Open(Sample("no-table.hdf"));
  EXPECT_EQ(TakeCalls(), (Calls{"open dialog", "pending", "disable save", "disable save"}));
  EXPECT_EQ(logic_.TableIndexRead(), -1);
}

// What the window holds is shown to a front-end that shows rows: nothing
// while a file is read, then the table read, or nothing when there is none
// or the read fails; a choice that is no file changes nothing.
TEST_F(WindowLogicTest, TheTableShownIsTheTableHeld) {
  using Tables = std::vector<std::string>;
  Open(Sample("table-second.hdf"));
  EXPECT_EQ(std::exchange(view_.tables_, {}), (Tables{"none", kTableSecondCsv}));
  Open(folder_.Path("missing.hdf"));
  EXPECT_EQ(std::exchange(view_.tables_, {}), Tables{});
  Open(Sample("no-table.hdf"));
  EXPECT_EQ(std::exchange(view_.tables_, {}), Tables{"none"});

  Open(Sample("table-second.hdf"));
  view_.tables_.clear();
  const std::string bad = folder_.Path("bad.hdf");
  WriteFile(bad, "not an HDF file at all");
  EXPECT_THROW(Open(bad), HDFReadError);
  EXPECT_EQ(view_.tables_, Tables{"none"});
}

TEST_F(WindowLogicTest, TheDialogsAskForTheirTypesAndOfferTheLastChoice) {
  Open(Sample("providers.idd"), 1);
  Save(folder_.Path("out.csv"));
  logic_.OpenClick();  // cancelled
  logic_.SaveClick();  // cancelled
  ASSERT_EQ(view_.requests_.size(), 4u);

  const FileDialogRequest& firstOpen = view_.requests_[0];
  EXPECT_EQ(firstOpen.kind, FileDialogRequest::kOpenFile);
  ASSERT_EQ(firstOpen.types.size(), 2u);
  EXPECT_STREQ(firstOpen.types[0].text, "HDF Files (*.hdf)");
  EXPECT_STREQ(firstOpen.types[0].pattern, "*.hdf");
  EXPECT_STREQ(firstOpen.types[1].text, "IDD Files (*.idd)");
  EXPECT_STREQ(firstOpen.types[1].pattern, "*.idd");
  EXPECT_STREQ(firstOpen.defaultExtension, "hdf");
  EXPECT_EQ(firstOpen.name, "");
  EXPECT_EQ(firstOpen.typeIndex, 0u);

  const FileDialogRequest& firstSave = view_.requests_[1];
  EXPECT_EQ(firstSave.kind, FileDialogRequest::kSaveFile);
  ASSERT_EQ(firstSave.types.size(), 1u);
  EXPECT_STREQ(firstSave.types[0].text, "CSV Files (*.csv)");
  EXPECT_STREQ(firstSave.types[0].pattern, "*.csv");
  EXPECT_STREQ(firstSave.defaultExtension, "csv");
  EXPECT_EQ(firstSave.name, "");

  EXPECT_EQ(view_.requests_[2].name, Sample("providers.idd"));
  EXPECT_EQ(view_.requests_[2].typeIndex, 1u);
  EXPECT_EQ(view_.requests_[3].name, folder_.Path("out.csv"));
}

TEST_F(WindowLogicTest, OpeningWhatIsNoFileChangesNothing) {
  Open(Sample("table-second.hdf"));
  const std::int32_t handle = logic_.HDFHandleRead();
  TakeCalls();
  for (const std::string& name : {folder_.Path("missing.hdf"), folder_.Path(""), std::string()}) {
    SCOPED_TRACE(name);
    Open(name);
    EXPECT_EQ(TakeCalls(), Calls{"open dialog"});
    EXPECT_EQ(logic_.TableIndexRead(), 1);
    EXPECT_EQ(logic_.HDFHandleRead(), handle);
  }
  logic_.OpenClick();  // cancelled
  EXPECT_EQ(TakeCalls(), Calls{"open dialog"});
  EXPECT_EQ(logic_.TableIndexRead(), 1);
}

TEST_F(WindowLogicTest, AnUnreadableFileIsReportedAndLeavesSaveOff) {
  Open(Sample("table-second.hdf"));
  TakeCalls();
  const std::string bad = folder_.Path("bad.hdf");
  WriteFile(bad, "not an HDF file at all");
  try {
    Open(bad);
    FAIL() << "no error raised";
  } catch (const HDFReadError& error) {
    EXPECT_EQ(error.FileName(), bad);
    EXPECT_EQ(std::string(error.what()).rfind("Cannot read \"" + bad + "\": ", 0), 0u)
        << error.what();
  }
  EXPECT_EQ(TakeCalls(), (Calls{"open dialog", "pending", "disable save"}));
  EXPECT_EQ(logic_.TableIndexRead(), -1);
  EXPECT_FALSE(logic_.SaveEnabled());
  logic_.SaveClick();
  EXPECT_TRUE(view_.calls_.empty());
}

TEST_F(WindowLogicTest, SaveWritesTheTableAsCsv) {
  Open(Sample("table-second.hdf"));
  TakeCalls();
  const std::string csv = folder_.Path("Ausgabe ✓.csv");
  Save(csv);
  EXPECT_EQ(TakeCalls(), Calls{"save dialog"});
  EXPECT_EQ(ReadFile(csv), kTableSecondCsv);

  // Cancelled: what was saved stays.
  logic_.SaveClick();
  EXPECT_EQ(ReadFile(csv), kTableSecondCsv);
}

TEST_F(WindowLogicTest, SaveNeverReplacesTheFileRead) {
  const std::string input = Sample("table-second.hdf");
  const std::string before = ReadFile(input);
  Open(input);
  try {
    Save(input);
    FAIL() << "no error raised";
  } catch (const ESameFileError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot save to \"" + input + "\": it is \"" + input +
                                             "\", the file the table was read from");
  }
  EXPECT_EQ(ReadFile(input), before);
}

TEST_F(WindowLogicTest, DropsAreTakenWhenTheyAreOneHdfOrIddFile) {
  struct Case {
    std::vector<std::string> names;
    bool taken;
  };
  const Case cases[] = {
      {{"a.hdf"}, true},    {{"A.IDD"}, true},   {{"x.Hdf"}, true},
      {{"dir/.hdf"}, true}, {{"a.csv"}, false},  {{"a.hdf.csv"}, false},
      {{"hdf"}, false},     {{"a.hdff"}, false}, {{"a.hdf", "b.hdf"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.empty() ? "(none)" : c.names[0]);
    EXPECT_EQ(WindowLogic::IsDroppable(c.names), c.taken);
  }

  const std::vector<std::string> other{Sample("providers.csv")};
  EXPECT_FALSE(logic_.DropFiles(other));
  EXPECT_TRUE(view_.calls_.empty());
  const std::vector<std::string> table{Sample("table-second.hdf")};
  EXPECT_TRUE(logic_.DropFiles(table));
  EXPECT_EQ(TakeCalls(), (Calls{"pending", "disable save", "enable save", "beep"}));
  EXPECT_EQ(logic_.TableIndexRead(), 1);
}

TEST_F(WindowLogicTest, CommandLineFileIsReadOrReported) {
  logic_.OpenCommandLineFile(Sample("providers.idd"));
  EXPECT_EQ(TakeCalls(), (Calls{"pending", "disable save", "enable save", "beep"}));
  EXPECT_NE(logic_.TableIndexRead(), -1);

  struct Case {
    std::string name;
    std::string reason;
  };
  const Case cases[] = {
      {folder_.Path("missing.hdf"), "cannot open the file: No such file or directory"},
      {folder_.Path(), "cannot open the file: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      logic_.OpenCommandLineFile(c.name);
      ADD_FAILURE() << "no error raised";
    } catch (const HDFReadError& error) {
      EXPECT_EQ(error.Status(), HDF_E_OPEN);
      EXPECT_EQ(std::string(error.what()), "Cannot read \"" + c.name + "\": " + c.reason);
    }
    EXPECT_TRUE(view_.calls_.empty());  // what was read before stays
    EXPECT_NE(logic_.TableIndexRead(), -1);
  }
}

TEST(WindowTexts, AboutTextNamesTheReadme) {
  EXPECT_EQ(AboutText("file:///usr/share/doc/tablora/README.md"),
            "Tablora 1.0 - [11/05/2003]\n\n"
            "Made by the Tablora developers. Files are read through HDFlib.\n\n"
            "file:///usr/share/doc/tablora/README.md");
  EXPECT_STREQ(kCaption, "Tablora 1.0");
  EXPECT_STREQ(kAboutTitle, "Information");
}

TEST(WindowTexts, OneFileOnly) {
  EXPECT_EQ(OneFileOnlyText(2), "Only one FILE can be opened; 2 were given.");
  EXPECT_EQ(OneFileOnlyText(12), "Only one FILE can be opened; 12 were given.");
}

TEST(WindowTexts, ErrorReportGetsAFullStopAfterALetterOrDigit) {
  const std::pair<std::string, std::string> cases[] = {
      {"File access denied", "File access denied."},
      {"I/O error 28", "I/O error 28."},
      {"Cannot read \"a.hdf\"", "Cannot read \"a.hdf\""},  // '"' sorts before '.'
      {"in /tmp/", "in /tmp/."},                           // '/' sorts after
      {"Fehler: Datei gelöscht ü", "Fehler: Datei gelöscht ü."},
      {"東京", "東京."},
      {"x.", "x."},
      {"x)", "x)"},
      {"x!", "x!"},
      {"x-", "x-"},
      {"x ", "x "},
      {"x", "x."},
      {"", ""},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(ErrorReportText(message), text);
}

TEST(WindowTexts, ReportTitleComesFromTheProgramFile) {
  const std::pair<std::string, std::string> cases[] = {
      {"tablora", "tablora"},
      {"TABLORA.exe", "Tablora"},
      {"C:/Program Files/Tablora/Tablora.exe", "Tablora"},
      {"My.Tool.bin", "My"},
      {"/usr/bin/Tab.lora", "Tab"},
      {"/opt/v1.2/TaBlOrA", "Tablora"},
      {"/bin/tABLORA", "tablora"},
      {"/bin/.hidden", ""},
      {"", ""},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitleFromPath(path), title);
}

TEST(WindowTexts, MessageOfWhatACommandThrew) {
  EXPECT_EQ(MessageOf(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
  EXPECT_EQ(MessageOf(std::make_exception_ptr(42)), "An unknown error occurred");
}

TEST(FormGeometry, ScalesWithTheScreensDotsPerInch) {
  struct Case {
    FormRect rect;
    int dpi;
    FormRect scaled;
  };
  const Case cases[] = {
      {kOpenButtonRect, 96, {8, 8, 75, 25}},
      {kSaveButtonRect, 96, {88, 8, 75, 25}},
      {kClientAreaRect, 96, {0, 0, 169, 42}},
      {kOpenButtonRect, 72, {8, 8, 75, 25}},  // never smaller
      {kOpenButtonRect, 144, {12, 12, 113, 38}},
      {kSaveButtonRect, 144, {132, 12, 113, 38}},
      {kClientAreaRect, 144, {0, 0, 254, 63}},
      {kSaveButtonRect, 120, {110, 10, 94, 31}},
      {kClientAreaRect, 192, {0, 0, 338, 84}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(ScaledToDpi(c.rect, c.dpi), c.scaled);
  }
}

}  // namespace
}  // namespace tablora
