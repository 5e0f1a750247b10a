// The window's logic, driven through a view that records what it is asked
// and chooses files as a user would.
#include "tablora/window_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "recording_view.h"
#include "sample_files.h"
#include "tablora/import_table.h"
#include "tablora/save_file.h"
#include "temporary_folder.h"

namespace tablora {
namespace {

using test::ReadFile;
using test::TemporaryFolder;
using test::WriteFile;

// The file system's path for a UTF-8 name.
std::filesystem::path PathOf(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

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

  // The table as a save writes it now, which tells what the window holds:
  // the CSV saved, or "(no table)" when Save shows no dialog. Its calls are
  // not kept.
  std::string TableSaved() {
    const std::string csv = folder_.Path("saved-" + std::to_string(++saves_) + ".csv");
    const std::size_t calls = view_.calls_.size();
    Save(csv);
    const bool asked = view_.calls_.size() > calls;
    view_.calls_.resize(calls);
    view_.choices_.clear();
    return asked ? ReadFile(csv) : "(no table)";
  }

  TemporaryFolder folder_;
  RecordingView view_;
  WindowLogic logic_{view_};
  int saves_ = 0;
};

using Calls = std::vector<std::string>;

TEST_F(WindowLogicTest, StartsWithNothingRead) {
  logic_.SaveClick();  // nothing to save: no dialog
  EXPECT_TRUE(view_.calls_.empty());
  EXPECT_EQ(TableSaved(), "(no table)");
}

TEST_F(WindowLogicTest, OpenReadsTheTableEnablesSaveAndBeeps) {
  const Calls table{"open dialog", "pending", "disable save", "enable save", "beep"};
  Open(Sample("table-second.hdf"));
  EXPECT_EQ(TakeCalls(), table);
  EXPECT_EQ(TableSaved(), kTableSecondCsv);

  // Read again: it beeps again.
  Open(Sample("table-second.hdf"));
  EXPECT_EQ(TakeCalls(), table);

  // A file without a table: Save goes off again, and no beep.
  Open(Sample("no-table.hdf"));
  EXPECT_EQ(TakeCalls(), (Calls{"open dialog", "pending", "disable save", "disable save"}));
  EXPECT_EQ(TableSaved(), "(no table)");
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
  std::filesystem::create_directory(PathOf(folder_.Path("folder.hdf")));
  Open(Sample("table-second.hdf"));
  TakeCalls();
  for (const std::string& name : {folder_.Path("missing.hdf"), folder_.Path("missing"),
                                  folder_.Path(""), folder_.Path("folder.hdf"), std::string()}) {
    SCOPED_TRACE(name);
    Open(name);
    EXPECT_EQ(TakeCalls(), Calls{"open dialog"});
    EXPECT_EQ(TableSaved(), kTableSecondCsv);
  }
  logic_.OpenClick();  // cancelled
  EXPECT_EQ(TakeCalls(), Calls{"open dialog"});
  EXPECT_EQ(TableSaved(), kTableSecondCsv);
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
  logic_.SaveClick();
  EXPECT_TRUE(view_.calls_.empty());
}

TEST_F(WindowLogicTest, AFileTheFrontEndCannotReadEndsAsAFailedRead) {
  Open(Sample("table-second.hdf"));
  TakeCalls();
  view_.tables_.clear();
  try {
    logic_.OpenUnreadable("gone \u202E.hdf", "the browser could not read it (NotFoundError)");
    FAIL() << "no error raised";
  } catch (const HDFReadError& error) {
    EXPECT_EQ(error.FileName(), "gone \u202E.hdf");
    EXPECT_STREQ(error.what(), R"(Cannot read "gone \u202E.hdf": cannot open the file: )"
                               "the browser could not read it (NotFoundError)");
  }
  // The table read before is gone with its Save, as after any read that
  // failed.
  EXPECT_EQ(TakeCalls(), Calls{"disable save"});
  EXPECT_EQ(view_.tables_, std::vector<std::string>{"none"});
  EXPECT_EQ(TableSaved(), "(no table)");
}

TEST_F(WindowLogicTest, SaveWritesTheTableAsCsv) {
  Open(Sample("table-second.hdf"));
  TakeCalls();
  const std::string csv = folder_.Path("Ausgabe ✓.csv");
  logic_.SaveClick();  // cancelled: nothing written
  EXPECT_EQ(TakeCalls(), Calls{"save dialog"});
  EXPECT_FALSE(test::Exists(csv));

  Save(csv);
  EXPECT_EQ(TakeCalls(), Calls{"save dialog"});
  EXPECT_EQ(ReadFile(csv), kTableSecondCsv);

  // Cancelled: what was saved stays.
  logic_.SaveClick();
  EXPECT_EQ(ReadFile(csv), kTableSecondCsv);
}

// A save changes nothing of what was read, whether it fails or not: the
// same table can be saved again, to another file or over the same one.
TEST_F(WindowLogicTest, EverySaveLeavesTheTableForTheNext) {
  Open(Sample("table-second.hdf"));
  std::filesystem::create_directory(PathOf(folder_.Path("folder.csv")));
  Save(folder_.Path("first.csv"));
  EXPECT_THROW(Save(folder_.Path("folder.csv")), std::exception);
  WriteFile(folder_.Path("second.csv"), "old content");
  Save(folder_.Path("second.csv"));
  Save(folder_.Path("first.csv"));
  EXPECT_EQ(ReadFile(folder_.Path("first.csv")), kTableSecondCsv);
  EXPECT_EQ(ReadFile(folder_.Path("second.csv")), kTableSecondCsv);
  TakeCalls();
  EXPECT_EQ(TableSaved(), kTableSecondCsv);
  EXPECT_TRUE(view_.calls_.empty());
}

TEST_F(WindowLogicTest, SaveNeverReplacesTheFileRead) {
  const std::string input = Sample("table-second.hdf");
  const std::string hardLink = folder_.Path("hard.hdf");
  std::filesystem::create_hard_link(PathOf(input), PathOf(hardLink));
  const std::string before = ReadFile(input);
  Open(input);
  for (const std::string& name : {input, hardLink}) {
    SCOPED_TRACE(name);
    try {
      Save(name);
      ADD_FAILURE() << "no error raised";
    } catch (const ESameFileError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot save to \"" + name + "\": it is \"" + input +
                                               "\", the file the table was read from");
    }
    EXPECT_EQ(ReadFile(input), before);
  }
  EXPECT_EQ(TableSaved(), kTableSecondCsv);  // any other file still takes it
}

// A front-end's own saver (the page's, which keeps the table in memory)
// gets what Save would write to a file: the name chosen, the table held and
// the file it was read from; nothing when Save shows no dialog or it is
// cancelled.
TEST(WindowLogicSaver, SaveGoesToTheFrontEndsSaver) {
  struct Saved {
    std::string name;
    std::uint32_t size = 0;
    std::string source;
  };
  struct RecordingSaver final : TableSaver {
    void SaveTable(const std::string& name, const THDFBlock& table,
                   const std::optional<SourceFile>& source) override {
      saved.push_back({name, table.Size, source ? source->name : ""});
    }
    std::vector<Saved> saved;
  };
  const TemporaryFolder folder;
  examples::WriteSampleFiles(folder.Path());
  RecordingView view;
  RecordingSaver saver;
  WindowLogic logic(view, saver);
  logic.SaveClick();  // nothing read: nothing to save
  const std::string input = folder.Path("table-second.hdf");
  view.choices_.push_back(FileChoice{input, 0});
  logic.OpenClick();
  logic.SaveClick();  // cancelled: the view has no choice left
  view.choices_.push_back(FileChoice{"kept.csv", 0});
  logic.SaveClick();
  ASSERT_EQ(saver.saved.size(), 1u);
  EXPECT_EQ(saver.saved[0].name, "kept.csv");
  const HDFFileRead read = ReadHDFFile(input);
  EXPECT_EQ(saver.saved[0].size, read.Infos.Blocks[read.TableIndex].Size);
  EXPECT_EQ(saver.saved[0].source, input);
  EXPECT_FALSE(std::filesystem::exists("kept.csv"));  // nothing saved to a file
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
  const std::vector<std::string> missing{Sample("missing.hdf")};
  EXPECT_TRUE(logic_.DropFiles(missing));  // taken, and nothing read
  EXPECT_TRUE(view_.calls_.empty());
  const std::vector<std::string> table{Sample("table-second.hdf")};
  EXPECT_TRUE(logic_.DropFiles(table));
  EXPECT_EQ(TakeCalls(), (Calls{"pending", "disable save", "enable save", "beep"}));
  EXPECT_EQ(TableSaved(), kTableSecondCsv);
}

TEST_F(WindowLogicTest, CommandLineFileIsReadOrReported) {
  logic_.OpenCommandLine(std::vector<std::string>{});
  EXPECT_TRUE(view_.calls_.empty());
  logic_.OpenCommandLine(std::vector<std::string>{Sample("table-second.hdf")});
  EXPECT_EQ(TakeCalls(), (Calls{"pending", "disable save", "enable save", "beep"}));
  EXPECT_EQ(TableSaved(), kTableSecondCsv);

  // Refused before any read: what was read before stays.
  struct Case {
    std::vector<std::string> names;
    std::string text;
  };
  const std::string missing = folder_.Path("missing.hdf");
  const Case cases[] = {
      {{missing},
       "Cannot read \"" + missing + "\": cannot open the file: No such file or directory"},
      {{""}, "Cannot read \"\": cannot open the file: No such file or directory"},
      {{folder_.Path()},
       "Cannot read \"" + folder_.Path() + "\": cannot open the file: Is a directory"},
      {{Sample("table-second.hdf"), Sample("no-table.hdf")},
       "Only one FILE can be opened; 2 were given."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      logic_.OpenCommandLine(c.names);
      ADD_FAILURE() << "no error raised";
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), c.text);
    }
    EXPECT_TRUE(view_.calls_.empty());
    EXPECT_EQ(TableSaved(), kTableSecondCsv);
  }

  // A file that HDFlib cannot read: reported as by Open, with Save off.
  const std::string text = folder_.Path("text.hdf");
  WriteFile(text, "plain text\n");
  try {
    logic_.OpenCommandLine(std::vector<std::string>{text});
    ADD_FAILURE() << "no error raised";
  } catch (const HDFReadError& error) {
    EXPECT_EQ(error.FileName(), text);
  }
  EXPECT_EQ(TakeCalls(), (Calls{"pending", "disable save"}));
  EXPECT_EQ(TableSaved(), "(no table)");
}

TEST(WindowLogicRules, CommandLineNamesOneFileAtMost) {
  EXPECT_EQ(WindowLogic::CommandLineFault(0), std::nullopt);
  EXPECT_EQ(WindowLogic::CommandLineFault(1), std::nullopt);
  EXPECT_EQ(WindowLogic::CommandLineFault(2), "Only one FILE can be opened; 2 were given.");
  EXPECT_EQ(WindowLogic::CommandLineFault(12), "Only one FILE can be opened; 12 were given.");
}

// What a command throws is reported once it has returned to the event
// loop, which the view is asked to come back from; the boxes show one at a
// time, in the order of the errors.
TEST_F(WindowLogicTest, ErrorsShowInABoxOneAtATime) {
  logic_.RunGuarded([] { throw std::runtime_error("Out of paper"); });
  logic_.RunGuarded([] { throw 42; });
  logic_.RunGuarded([] {});
  EXPECT_EQ(TakeCalls(), (Calls{"post report", "post report"}));
  logic_.ShowErrorReports();
  EXPECT_EQ(TakeCalls(), (Calls{"error box: Out of paper.", "closed",
                                "error box: An unknown error occurred.", "closed"}));
  logic_.ShowErrorReports();  // the second post: nothing left
  EXPECT_TRUE(view_.calls_.empty());

  // An error reported while a box shows, and its post handled by the loop
  // inside the box: its box follows once the first is closed.
  logic_.RunGuarded([this] { logic_.OpenCommandLine(std::vector<std::string>{"a.hdf", "b.hdf"}); });
  view_.whileBoxShows_ = [this] {
    logic_.RunGuarded([] { throw std::runtime_error("Disk full"); });
    logic_.ShowErrorReports();
  };
  logic_.ShowErrorReports();
  EXPECT_EQ(TakeCalls(),
            (Calls{"post report", "error box: Only one FILE can be opened; 2 were given.",
                   "post report", "closed", "error box: Disk full.", "closed"}));
}

// A box that stays open after its call (the page in the browser's): what
// is reported meanwhile waits until the front-end says that it closed.
TEST_F(WindowLogicTest, ErrorsWaitForABoxThatStaysOpenAfterItsCall) {
  view_.boxHoldsTheCall_ = false;
  logic_.RunGuarded([] { throw std::runtime_error("Out of paper"); });
  logic_.ShowErrorReports();
  logic_.RunGuarded([] { throw std::runtime_error("Disk full"); });
  logic_.RunGuarded([] { throw std::runtime_error("Path not found"); });
  logic_.ShowErrorReports();  // the first box still shows
  EXPECT_EQ(TakeCalls(),
            (Calls{"post report", "error box: Out of paper.", "post report", "post report"}));
  logic_.ErrorBoxClosed();
  EXPECT_EQ(TakeCalls(), (Calls{"error box: Disk full."}));
  logic_.ErrorBoxClosed();
  EXPECT_EQ(TakeCalls(), (Calls{"error box: Path not found."}));
  logic_.ErrorBoxClosed();
  EXPECT_TRUE(view_.calls_.empty());

  // With no box open, the next report shows at once.
  logic_.RunGuarded([] { throw std::runtime_error("Broken pipe"); });
  logic_.ShowErrorReports();
  EXPECT_EQ(TakeCalls(), (Calls{"post report", "error box: Broken pipe."}));
}

TEST(WindowTexts, AboutTextNamesTheReadme) {
  EXPECT_EQ(AboutText("file:///usr/share/doc/tablora/README.md"),
            "Tablora 1.0 - [11/05/2003]\n\n"
            "Made by the Tablora developers. Files are read through HDFlib.\n\n"
            "file:///usr/share/doc/tablora/README.md");
  EXPECT_STREQ(kCaption, "Tablora 1.0");
  EXPECT_STREQ(kAboutTitle, "Information");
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
