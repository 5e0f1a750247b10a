// tablora-export as its users see it: exit statuses, messages, output.
// The cases of every platform; export_tool_posix_test.cpp adds those that
// need POSIX files.
#include "expected_text.h"
#include "export_tool_fixture.h"
#include "system_texts.h"

namespace tablora {
namespace {

// A wrong command line is told in two lines, what is wrong and where to
// learn more; the usage is left to --help. An argument shown is quoted as
// file names are, so that it stays on its line and cannot drive the
// terminal. The first fault found is the one told.
TEST_F(ExportTool, WrongUsageExitsWith2InTwoLines) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{}, "missing file name"},
      {{"in.hdf"}, "missing file name"},
      {{"a", "b", "c"}, "too many file names"},
      {{"--list"}, "missing file name"},
      {{"--list", "a", "b"}, "too many file names"},
      {{"--bogus", "a", "b"}, "unknown option \"--bogus\""},
      {{"-x", "a", "b"}, "unknown option \"-x\""},
      {{"--lis", "a"}, "unknown option \"--lis\""},
      {{"--bo\ngus\x1B[2J", "a", "b"}, R"(unknown option "--bo\ngus\x1B[2J")"},
      {{"--list", "-\t\"\x9B"}, R"(unknown option "-\t\"\x9B")"},
      // Reported before the file names are counted, and the first of two.
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--one", "--two", "a", "b"}, "unknown option \"--one\""},
      // The formats' own cases are in workbook_test.
      {{"--format=c\nsv", "a", "b"}, R"(unknown format "c\nsv" (csv or xlsx))"},
      // Help or version given with a fault: the fault wins.
      {{"--help", "--bogus"}, "unknown option \"--bogus\""},
      {{"--version", "--format", "ods"}, "unknown format \"ods\" (csv or xlsx)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Capture out, err;
    EXPECT_EQ(RunExportTool(c.args, out.Fd(), err.Fd()), kExitUsage);
    EXPECT_EQ(err.Text(), std::string("tablora-export: ") + c.reason +
                              "\nTry 'tablora-export --help' for more information.\n");
    EXPECT_EQ(out.Text(), "");
  }
}

TEST_F(ExportTool, HelpAndVersion) {
  EXPECT_EQ(Run({"--help"}), kExitSuccess);
  EXPECT_EQ(out_.Text().rfind("Usage: tablora-export [--format FORMAT] INPUT OUTPUT\n"
                              "  or:  tablora-export --list INPUT\n",
                              0),
            0u)
      << out_.Text();
  EXPECT_NE(out_.Text().find("  4  INPUT has no provider table"), std::string::npos);
  Capture out;
  EXPECT_EQ(RunExportTool({"--version"}, out.Fd(), err_.Fd()), kExitSuccess);
  EXPECT_EQ(out.Text(), "tablora-export " TABLORA_VERSION_FOR_TEST "\n");
  EXPECT_EQ(err_.Text(), "");
}

TEST_F(ExportTool, ExportsEverySampleExactly) {
  for (const char* name : {"table-second", "providers", "two-tables"}) {
    SCOPED_TRACE(name);
    const std::string input =
        kExamples + "/" + name + (name == std::string("providers") ? ".idd" : ".hdf");
    const std::string expected = ReadAll(kExamples + "/" + name + ".csv");
    ASSERT_FALSE(expected.empty());
    const fs::path output = dir_ / "out.csv";
    EXPECT_EQ(Run({input, output.string()}), kExitSuccess) << err_.Text();
    EXPECT_EQ(ReadAll(output), expected);

    Capture out;
    EXPECT_EQ(RunExportTool({input, "-"}, out.Fd(), err_.Fd()), kExitSuccess);
    EXPECT_EQ(out.Text(), expected);
  }
  EXPECT_EQ(err_.Text(), "");
}

TEST_F(ExportTool, ListsTheBlocksAndMarksTheTable) {
  const std::string input = kExamples + "/two-tables.hdf";
  EXPECT_EQ(Run({"--list", input}), kExitSuccess);
  const std::string text = out_.Text();
  EXPECT_EQ(text.rfind("\"" + input + "\": HDF file, version 1, ", 0), 0u) << text;
  // Both table blocks are listed; only the last is marked.
  std::vector<std::string> tableLines;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("0x00140000") != std::string::npos) tableLines.push_back(line);
  ASSERT_EQ(tableLines.size(), 2u) << text;
  EXPECT_EQ(tableLines[0].find("<-"), std::string::npos);
  EXPECT_NE(tableLines[1].find("<- provider table, exported"), std::string::npos);
}

TEST_F(ExportTool, FailuresNameTheFileAndExitWithTheirOwnStatus) {
  const std::string missing = folder_.Path("missing.hdf");
  const std::string noTable = kExamples + "/no-table.hdf";
  const std::string table = kExamples + "/table-second.hdf";
  const std::string unwritable = folder_.Path("no/such/folder.csv");
  const std::string oddName = folder_.Path("two\nlines\x1B[2J.hdf");
  const std::string oddQuoted = std::string("\"") + folder_.Path() + "/two\\nlines\\x1B[2J.hdf\"";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{missing, (dir_ / "out.csv").string()},
       kExitUnreadable,
       "Cannot read \"" + missing + "\": cannot open the file: " + test::NoSuchFileText()},
      {{noTable, (dir_ / "out.csv").string()},
       kExitNoTable,
       "\"" + noTable + "\" has no provider table (block kind 1, tag 0x140000); nothing written"},
      {{table, unwritable},
       kExitWriteFailed,
       "Cannot write \"" + unwritable + "\": Path not found"},
      {{table, dir_.string()},
       kExitWriteFailed,
       "Cannot write \"" + dir_.string() + "\": File access denied"},
      // A name that would break the line or drive the terminal is escaped.
      {{oddName, (dir_ / "out.csv").string()},
       kExitUnreadable,
       "Cannot read " + oddQuoted + ": cannot open the file: " + test::InvalidNameText()},
      {{noTable, oddName},
       kExitNoTable,
       "\"" + noTable + "\" has no provider table (block kind 1, tag 0x140000); nothing written"},
  };
  for (const auto& c : cases) {
    Capture out, err;
    EXPECT_EQ(RunExportTool(c.args, out.Fd(), err.Fd()), c.status);
    const std::string expected = "tablora-export: " + c.message + "\n";
    EXPECT_TRUE(test::MatchesExpectedText(err.Text(), expected))
        << err.Text() << "expected: " << expected;
    EXPECT_EQ(out.Text(), "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
}

}  // namespace
}  // namespace tablora
