// tablora-export's workbooks: which OUTPUT gets one, what a spreadsheet
// reads in it (read back by openpyxl), and the saving guarantees of the CSV.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "hdflib/writer.h"
#include "tablora/export_tool.h"
#include "tablora/import_table.h"
#include "temporary_folder.h"

namespace tablora::test {
namespace {

const std::string kExamples = TABLORA_EXAMPLES_DIR;
constexpr char kZipMagic[] = "PK\x03\x04";
constexpr char kOldContent[] = "old content\n";

// An in-memory file standing in for standard output or standard error.
class Capture {
 public:
  Capture() : fd_(memfd_create("capture", MFD_CLOEXEC)) {}
  ~Capture() { close(fd_); }
  int Fd() const { return fd_; }
  std::string Text() const {
    std::string text(static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    if (pread(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      return "<unreadable>";
    return text;
  }

 private:
  int fd_;
};

// Whether openpyxl finds in the workbook what the CSV holds (see
// check_workbook.py); its findings go to the test's output.
::testing::AssertionResult SpreadsheetReads(const std::string& workbook, const std::string& csv) {
  const std::string command =
      "/usr/bin/python3 " TABLORA_CHECK_WORKBOOK_SCRIPT " '" + workbook + "' '" + csv + "'";
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << command << " failed";
}

// Whether Python's zipfile finds every part of the workbook intact (its
// CRC-32) and its XML parser every part well-formed: a quick check of a
// workbook, independent of Tablora's own.
::testing::AssertionResult PartsAreWhole(const std::string& workbook) {
  const std::string command =
      "/usr/bin/python3 -c 'import sys, zipfile, xml.etree.ElementTree as xml\n"
      "with zipfile.ZipFile(sys.argv[1]) as z:\n"
      "    assert z.testzip() is None\n"
      "    for name in z.namelist(): xml.fromstring(z.read(name))' '" +
      workbook + "'";
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << command << " failed";
}

// An HDF file whose provider table holds records; returns its path.
std::string TableFile(const TemporaryFolder& folder, const std::string& name,
                      const std::vector<std::uint8_t>& table) {
  hdflib::File file;
  file.blocks.push_back({TableBlockKind, TableBlockTag, table, 0, 1});
  const std::string path = folder.Path(name);
  hdflib::WriteFile(path, file);
  return path;
}

std::vector<std::uint8_t> Record(std::initializer_list<std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t word : words) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word));
  }
  return bytes;
}

class Workbook : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args, int outFd) {
    return RunExportTool(args, outFd, err_.Fd());
  }

  Capture err_;
  const TemporaryFolder folder_;
};

// Every cell text, whatever a spreadsheet would make of it as a number:
// 0001, 1E10 (a power of ten), 00E5, FFFE; and labels past PrFF.
TEST_F(Workbook, SpreadsheetReadsEveryFieldAsTheTextItIs) {
  std::vector<std::uint8_t> table;
  for (int record = 0; record < 300; ++record) {
    const auto words = Record({0x0001, 0x1E10, 0x00E5, 0xFFFE, 0x0300, 0x1234,
                               static_cast<std::uint16_t>(record), 0x0A00});
    table.insert(table.end(), words.begin(), words.end());
  }
  std::vector<std::string> inputs = {TableFile(folder_, "words.hdf", table)};
  for (const char* sample : {"table-second.hdf", "providers.idd", "two-tables.hdf"})
    inputs.push_back(kExamples + "/" + sample);

  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const std::string workbook = folder_.Path("out.xlsx");
    const std::string csv = folder_.Path("out.csv");
    ASSERT_EQ(Run({input, workbook}, STDOUT_FILENO), kExitSuccess) << err_.Text();
    ASSERT_EQ(Run({input, csv}, STDOUT_FILENO), kExitSuccess) << err_.Text();
    EXPECT_TRUE(SpreadsheetReads(workbook, csv));
  }
  EXPECT_EQ(err_.Text(), "");
}

// Tables of no record, one, and of row labels of three and four digits,
// each saved to a file and written to standard output, give the same bytes,
// in which openpyxl reads every cell as the text of the CSV's field. (The
// largest a worksheet holds is read back by bench/workbook.sh: a debug
// build takes minutes over it.)
TEST_F(Workbook, TablesOfEverySizeReadBackAsTheirCsv) {
  for (const std::size_t records : {0, 1, 300, 5000}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    std::vector<std::uint8_t> table;
    table.reserve(records * 16);
    for (std::size_t record = 0; record < records; ++record) {
      const auto words = Record({0x0001, static_cast<std::uint16_t>(record >> 16),
                                 static_cast<std::uint16_t>(record), 0xFFFE, 0x0300, 0x1234,
                                 static_cast<std::uint16_t>(record * 7), 0x0A00});
      table.insert(table.end(), words.begin(), words.end());
    }
    const std::string input = TableFile(folder_, "table.hdf", table);
    const std::string csv = folder_.Path("out.csv");
    ASSERT_EQ(Run({input, csv}, STDOUT_FILENO), kExitSuccess) << err_.Text();
    const std::string file = folder_.Path("out.xlsx");
    const std::string streamed = folder_.Path("streamed.xlsx");
    ASSERT_EQ(Run({input, file}, STDOUT_FILENO), kExitSuccess) << err_.Text();
    const std::string command =
        "'" TABLORA_EXPORT_PROGRAM "' --format xlsx '" + input + "' - >'" + streamed + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadFile(streamed), ReadFile(file));  // the same bytes, whatever the target
    EXPECT_TRUE(SpreadsheetReads(file, csv));
  }
  EXPECT_EQ(err_.Text(), "");
}

// LibreOffice (headless, Debian's libreoffice-calc-nogui) reads the same:
// each workbook turned back into CSV by it is the program's CSV, every
// field as its text, padding and leading zeros kept.
TEST_F(Workbook, LibreOfficeReadsEveryFieldAsTheTextItIs) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    std::cout << "[ SKIPPED  ] LibreOffice (soffice) is not installed\n";
    return;
  }
  for (const char* sample : {"table-second", "providers", "two-tables"}) {
    SCOPED_TRACE(sample);
    std::string input = kExamples + "/" + sample + ".hdf";
    if (!Exists(input)) input = kExamples + "/" + sample + ".idd";
    const TemporaryFolder out;
    ASSERT_EQ(Run({input, out.Path("book.xlsx")}, STDOUT_FILENO), kExitSuccess) << err_.Text();
    ASSERT_EQ(Run({input, out.Path("expected.csv")}, STDOUT_FILENO), kExitSuccess) << err_.Text();
    const std::string command = "cd '" + out.Path() + "' && soffice -env:UserInstallation=file://" +
                                out.Path() +
                                "/profile --headless --convert-to csv --outdir converted "
                                "book.xlsx >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string converted = ReadFile(out.Path("converted/book.csv"));
    std::string expected = ReadFile(out.Path("expected.csv"));
    // Its line ends are the system's.
    std::erase(expected, '\r');
    std::erase(converted, '\r');
    EXPECT_EQ(converted, expected);
  }
}

// --format wins over the name; without it a name ending in .xlsx, in any
// case, gets a workbook and any other name CSV; "-" is CSV unless
// --format xlsx says otherwise.
TEST_F(Workbook, FormatFollowsTheOptionThenTheName) {
  const std::string input = kExamples + "/providers.idd";
  const std::string csv = ReadFile(kExamples + "/providers.csv");
  const struct {
    std::vector<std::string> options;
    std::string output;  // in the folder; "-" is standard output
    bool workbook;
  } cases[] = {
      {{}, "out.xlsx", true},
      {{}, "OUT.XLSX", true},
      {{}, "out.Xlsx", true},
      {{}, "out.csv", false},
      {{}, "xlsx", false},
      {{}, "out.xlsx.csv", false},
      {{"--format", "csv"}, "out.xlsx", false},
      {{"--format=xlsx"}, "out.csv", true},
      {{"--format", "xlsx"}, "out", true},
      {{}, "-", false},
      {{"--format", "csv"}, "-", false},
      {{"--format", "xlsx"}, "-", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + " " + c.output);
    Capture out;
    std::vector<std::string> args = c.options;
    args.push_back(input);
    args.push_back(c.output == "-" ? "-" : folder_.Path(c.output));
    ASSERT_EQ(Run(args, out.Fd()), kExitSuccess) << err_.Text();
    const std::string written = c.output == "-" ? out.Text() : ReadFile(folder_.Path(c.output));
    if (c.workbook) {
      EXPECT_EQ(written.substr(0, 4), kZipMagic);
    } else {
      EXPECT_EQ(written, csv);
    }
    if (c.output != "-") std::remove(folder_.Path(c.output).c_str());
  }
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}

// A wrong format is told as every wrong command line is, and nothing is
// written, not even to an OUTPUT that names a workbook.
TEST_F(Workbook, WrongFormatsAreUsageErrors) {
  const std::string input = kExamples + "/providers.idd";
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--format", "ods", input, folder_.Path("out.ods")}, "unknown format \"ods\" (csv or xlsx)"},
      {{"--format=", input, folder_.Path("out.csv")}, "unknown format \"\" (csv or xlsx)"},
      {{"--format=XLSX", input, folder_.Path("out.xlsx")}, "unknown format \"XLSX\" (csv or xlsx)"},
      {{input, folder_.Path("out.xlsx"), "--format"}, "--format needs a format: csv or xlsx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Capture out, err;
    EXPECT_EQ(RunExportTool(c.args, out.Fd(), err.Fd()), kExitUsage);
    EXPECT_EQ(err.Text(), "tablora-export: " + c.reason +
                              "\nTry 'tablora-export --help' for more information.\n");
    EXPECT_EQ(out.Text(), "");
  }
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}

// A pipe cannot seek: the workbook is made aside and copied through whole.
TEST_F(Workbook, ThroughAPipeIsComplete) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string received;
  std::thread reader([&] {
    char piece[4096];
    for (ssize_t length; (length = read(fds[0], piece, sizeof piece)) > 0;)
      received.append(piece, static_cast<std::size_t>(length));
  });
  const int status = Run({"--format", "xlsx", kExamples + "/two-tables.hdf", "-"}, fds[1]);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  ASSERT_EQ(status, kExitSuccess) << err_.Text();
  WriteFile(folder_.Path("piped.xlsx"), received);
  EXPECT_TRUE(SpreadsheetReads(folder_.Path("piped.xlsx"), kExamples + "/two-tables.csv"));
}

TEST_F(Workbook, IsNeverWrittenToATerminal) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(screen, 0);
  EXPECT_EQ(Run({"--format", "xlsx", kExamples + "/providers.idd", "-"}, screen), kExitWriteFailed);
  EXPECT_EQ(err_.Text(),
            "tablora-export: Cannot write standard output: A workbook is not "
            "written to a terminal\n");
  // CSV goes to a terminal as ever.
  EXPECT_EQ(Run({kExamples + "/providers.idd", "-"}, screen), kExitSuccess);
  close(screen);
  close(terminal);
}

// A save that fails leaves the old workbook as it was, and nothing beside.
TEST_F(Workbook, FailedSaveKeepsTheOldFile) {
  // A copy that the user nobody can read, wherever the source tree lies.
  const std::string input = folder_.Path("providers.idd");
  WriteFile(input, ReadFile(kExamples + "/providers.idd"));
  ASSERT_EQ(chmod(input.c_str(), 0644), 0);
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0777), 0);
  WriteFile(folder_.Path("old.xlsx"), kOldContent);
  ASSERT_EQ(chmod(folder_.Path("old.xlsx").c_str(), 0444), 0);
  const std::string missing = folder_.Path("missing/out.xlsx");
  Capture err;
  EXPECT_EQ(RunExportTool({input, missing}, STDOUT_FILENO, err.Fd()), kExitWriteFailed);
  EXPECT_EQ(err.Text(), "tablora-export: Cannot write \"" + missing + "\": Path not found\n");

  if (geteuid() == 0) {  // root may write anything: the read-only case as nobody
    const std::string text = RunInChild([&] {
      if (!BecomeNobody()) return std::string("cannot become nobody");
      Capture childErr;
      const int status =
          RunExportTool({input, folder_.Path("old.xlsx")}, STDOUT_FILENO, childErr.Fd());
      return std::to_string(status) + " " + childErr.Text();
    });
    EXPECT_EQ(text, "5 tablora-export: Cannot write \"" + folder_.Path("old.xlsx") +
                        "\": File access denied\n");
  }
  EXPECT_EQ(ReadFile(folder_.Path("old.xlsx")), kOldContent);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"old.xlsx", "providers.idd"}));
}

// A worksheet holds 1,048,576 rows: the header and 1,048,575 records. A
// table with more is refused before anything is written; the records that
// count are those before the end marker.
TEST_F(Workbook, TableLargerThanAWorksheetIsRefused) {
  std::vector<std::uint8_t> table(std::size_t{1048576} * 16, 0x11);
  const std::string tooLarge = TableFile(folder_, "large.hdf", table);
  table[10 * 16] = table[10 * 16 + 1] = 0xFF;  // ends the table at record 11
  const std::string ended = TableFile(folder_, "ended.hdf", table);

  EXPECT_EQ(Run({tooLarge, folder_.Path("out.xlsx")}, STDOUT_FILENO), kExitWriteFailed);
  EXPECT_EQ(err_.Text(), "tablora-export: Cannot write \"" + folder_.Path("out.xlsx") +
                             "\": the table has 1048576 records, more than the 1048575 "
                             "a worksheet holds: save it as CSV\n");
  EXPECT_FALSE(Exists(folder_.Path("out.xlsx")));
  Capture out;
  EXPECT_EQ(Run({"--format", "xlsx", tooLarge, "-"}, out.Fd()), kExitWriteFailed);
  EXPECT_EQ(out.Text(), "");

  EXPECT_EQ(Run({ended, folder_.Path("ended.xlsx")}, STDOUT_FILENO), kExitSuccess);
  EXPECT_EQ(ReadFile(folder_.Path("ended.xlsx")).substr(0, 4), kZipMagic);
}

// The program as a user runs it where the output cannot take the
// workbook: a workbook is whole or nothing happens. Each row runs the
// program in bash after a set-up line, with TMPDIR a folder of its own;
// the old file stays byte for byte, the folders hold what they held (TMPDIR
// nothing), and the one line on standard error names the cause and the
// output.
TEST_F(Workbook, IsWholeOrNothingHappens) {
  std::vector<std::uint8_t> table;
  for (int record = 0; record < 20000; ++record) {
    const auto words = Record({0x0001, 0x1E10, static_cast<std::uint16_t>(record), 0xFFFE, 0x0300,
                               0x1234, 0x5678, 0x0A00});
    table.insert(table.end(), words.begin(), words.end());
  }
  const std::string input = TableFile(folder_, "in.hdf", table);
  const std::string output = folder_.Path("out.xlsx");
  // Mounting needs a mount namespace of one's own: root's, on CI too.
  const bool mayMount = std::system("unshare -m true 2>/dev/null") == 0;
  // Sanitizers need descriptors of their own to report: a program built
  // with them cannot run short of descriptors and stay well.
#ifdef __SANITIZE_ADDRESS__
  constexpr bool kSanitized = true;
#else
  constexpr bool kSanitized = false;
#endif
  const struct {
    const char* name;
    const char* setUp;  // TMPDIR is "$1"
    bool mounts;
    const char* cause;
  } rows[] = {
      // The workbook (about 220 KiB) is larger than a file may be, at any
      // point of it: its first parts, its sheet, its end.
      {"FileSizeLimitAtTheStart", "ulimit -f 1", false, "Disk full"},
      {"FileSizeLimitInTheSheet", "ulimit -f 100", false, "Disk full"},
      {"FileSizeLimitNearTheEnd", "ulimit -f 200", false, "Disk full"},
      {"FewDescriptors", "ulimit -n 6", false, "Too many open files"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.mounts && !mayMount) {
      std::cout << "[ SKIPPED  ] " << row.name << ": no mount namespace of our own here\n";
      continue;
    }
    if (kSanitized && std::string(row.setUp).starts_with("ulimit -n")) {
      std::cout << "[ SKIPPED  ] " << row.name << ": the sanitizers need descriptors\n";
      continue;
    }
    WriteFile(output, kOldContent);
    const TemporaryFolder scratch, logs;
    const std::string command =
        std::string(row.mounts ? "unshare -m " : "") + "bash -c '" + row.setUp +
        " && TMPDIR=\"$1\" \"$2\" \"$3\" \"$4\" 2>\"$5\"; status=$?; "
        "ls -A \"$1\" >\"$6\"; exit $status' bash '" +
        scratch.Path() + "' '" TABLORA_EXPORT_PROGRAM "' '" + input + "' '" + output + "' '" +
        logs.Path("err") + "' '" + logs.Path("scratch") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), kExitWriteFailed);
    EXPECT_EQ(ReadFile(logs.Path("err")),
              "tablora-export: Cannot write \"" + output + "\": " + row.cause + "\n");
    EXPECT_EQ(ReadFile(output), kOldContent);
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"in.hdf", "out.xlsx"}));
    EXPECT_EQ(ReadFile(logs.Path("scratch")), "");
  }
}

// Nothing of a workbook is ever made in the temporary folder: with TMPDIR
// unset, missing, a file, unwritable, full, or a folder that another user
// may write to (a team's group-writable folder, a world-writable one without
// the sticky bit), each target gets its whole workbook, and TMPDIR holds
// what it held. The workbook is assembled in the target's own temporary
// file, or in memory for a FIFO and standard output.
TEST_F(Workbook, NothingIsMadeInTheTemporaryFolder) {
  const std::string input = kExamples + "/providers.idd";
  const std::string csv = kExamples + "/providers.csv";
  WriteFile(folder_.Path("a file"), "");
  ASSERT_EQ(mkdir(folder_.Path("closed").c_str(), 0555), 0);
  ASSERT_EQ(mkdir(folder_.Path("shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder_.Path("shared").c_str(), 0777), 0);
  const bool root = geteuid() == 0;
  const bool mayMount = root && std::system("unshare -m true 2>/dev/null") == 0;
  if (root) {
    ASSERT_EQ(chown(folder_.Path("shared").c_str(), 65534, 65534), 0);
  }
  const struct {
    const char* name;
    std::string environment;  // TMPDIR, or its absence
    const char* setUp;        // run before, in the shell
    bool mounts;
  } folders[] = {
      {"Unset", "unset TMPDIR", "true", false},
      {"Missing", "export TMPDIR=\"" + folder_.Path("missing") + "\"", "true", false},
      {"AFile", "export TMPDIR=\"" + folder_.Path("a file") + "\"", "true", false},
      {"Unwritable", "export TMPDIR=\"" + folder_.Path("closed") + "\"",
       root ? "mount -t tmpfs -o ro tmpfs \"$TMPDIR\"" : "true", root},
      {"Full", "export TMPDIR=\"" + folder_.Path("closed") + "\"",
       "mount -t tmpfs -o size=4k tmpfs \"$TMPDIR\" && "
       "{ head -c 1M /dev/zero >\"$TMPDIR/fill\" 2>/dev/null; true; }",
       true},
      {"AnotherUsersOpenFolder", "export TMPDIR=\"" + folder_.Path("shared") + "\"", "true", false},
  };
  const struct {
    const char* name;
    std::string run;      // after the program and its input
    const char* written;  // where the workbook lands, in $OUT
  } targets[] = {
      {"File", "\"$OUT/out.xlsx\"", "out.xlsx"},
      {"Fifo", "--format xlsx \"$OUT/fifo\"", "from-fifo.xlsx"},
      {"StandardOutput", "--format xlsx - >\"$OUT/stdout.xlsx\"", "stdout.xlsx"},
  };
  for (const auto& tmp : folders) {
    if (tmp.mounts && !mayMount) {
      std::cout << "[ SKIPPED  ] " << tmp.name << ": no mount namespace of our own here\n";
      continue;
    }
    for (const auto& target : targets) {
      SCOPED_TRACE(std::string(tmp.name) + " " + target.name);
      const TemporaryFolder out;
      WriteFile(out.Path("out.xlsx"), kOldContent);
      WriteFile(out.Path("stdout.xlsx"), "");
      ASSERT_EQ(mkfifo(out.Path("fifo").c_str(), 0600), 0);
      // The FIFO has a reader, which keeps what comes. What TMPDIR holds
      // afterwards is listed, in the program's namespace.
      const std::string command =
          std::string(tmp.mounts ? "unshare -m " : "") + "bash -c '" + tmp.environment + " && " +
          tmp.setUp +
          " && { cat \"$OUT/fifo\" >\"$OUT/from-fifo.xlsx\" & } && exec 3>\"$OUT/fifo\" && "
          "\"$PROGRAM\" \"$INPUT\" " +
          target.run +
          " 2>\"$OUT/err\"; status=$?; exec 3>&-; wait; "
          "if [ -d \"${TMPDIR:-/nonexistent}\" ]; then ls -A \"$TMPDIR\" | grep -vx fill; fi "
          ">\"$OUT/tmpdir\"; exit $status'";
      const std::string environment =
          "OUT='" + out.Path() + "' PROGRAM='" TABLORA_EXPORT_PROGRAM "' INPUT='" + input + "' ";
      const int status = std::system((environment + command).c_str());
      ASSERT_TRUE(WIFEXITED(status)) << command;
      EXPECT_EQ(WEXITSTATUS(status), kExitSuccess) << ReadFile(out.Path("err"));
      EXPECT_EQ(ReadFile(out.Path("err")), "");
      EXPECT_EQ(ReadFile(out.Path("tmpdir")), "");
      EXPECT_TRUE(PartsAreWhole(out.Path(target.written)));
      EXPECT_TRUE(SpreadsheetReads(out.Path(target.written), csv));
      EXPECT_EQ(out.Names(), (std::vector<std::string>{"err", "fifo", "from-fifo.xlsx", "out.xlsx",
                                                       "stdout.xlsx", "tmpdir"}));
    }
  }
  EXPECT_EQ(FolderNames(folder_.Path("closed")), std::vector<std::string>{});
  EXPECT_EQ(FolderNames(folder_.Path("shared")), std::vector<std::string>{});
}

// Standard output closed when the program starts (>&-) has /dev/null in
// its place, which keeps the files the program opens from becoming
// descriptor 1: a table sent there would be lost, so each name of it
// fails, in either format, with one line and status 5.
TEST_F(Workbook, ClosedStandardOutputIsAnError) {
  for (const char* format : {"csv", "xlsx"}) {
    for (const char* output :
         {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/dev/fd//1", "/dev/./stdout"}) {
      SCOPED_TRACE(std::string(format) + " " + output);
      const std::string command = "'" TABLORA_EXPORT_PROGRAM "' --format " + std::string(format) +
                                  " '" + kExamples + "/providers.idd' '" + output + "' >&- 2>'" +
                                  folder_.Path("err") + "'";
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status)) << command;
      EXPECT_EQ(WEXITSTATUS(status), kExitWriteFailed);
      EXPECT_EQ(ReadFile(folder_.Path("err")), "tablora-export: standard output is closed\n");
    }
  }
  // Standard output open, standard input closed: the table goes out.
  const std::string command = "'" TABLORA_EXPORT_PROGRAM "' '" + kExamples +
                              "/providers.idd' - <&- >'" + folder_.Path("out.csv") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(folder_.Path("out.csv")), ReadFile(kExamples + "/providers.csv"));
}

// With standard error closed, the first file the program opens would be
// descriptor 2, where a complaint would go: the program opens
// /dev/null there first, and the workbook is whole, whatever the depth of
// the folders walked on the way.
TEST_F(Workbook, StandardErrorClosedStillGetsAWholeWorkbook) {
  ASSERT_EQ(mkdir(folder_.Path("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder_.Path("a/b").c_str(), 0755), 0);
  for (const char* output : {"out.xlsx", "a/out.xlsx", "a/b/out.xlsx"}) {
    SCOPED_TRACE(output);
    WriteFile(folder_.Path(output), kOldContent);
    const std::string command = "cd '" + folder_.Path() + "' && '" TABLORA_EXPORT_PROGRAM "' '" +
                                kExamples + "/providers.idd' " + output + " 2>&-";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(SpreadsheetReads(folder_.Path(output), kExamples + "/providers.csv"));
  }
  EXPECT_EQ(FolderNames(folder_.Path("a/b")), std::vector<std::string>{"out.xlsx"});
}

}  // namespace
}  // namespace tablora::test
