// tablora-export as its users see it: exit statuses, messages, output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include "tablora/export_tool.h"
#include "temporary_folder.h"

namespace tablora {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = EXAMPLES_DIR;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An in-memory file standing in for standard output or standard error.
class Capture {
 public:
  Capture() : fd_(::memfd_create("capture", MFD_CLOEXEC)) {}
  ~Capture() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string Text() const {
    std::string text(static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END)), '\0');
    if (::pread(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      return "<unreadable>";
    return text;
  }

 private:
  int fd_;
};

class ExportTool : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) { return RunExportTool(args, out_.fd(), err_.fd()); }

  Capture out_, err_;
  const test::TemporaryFolder folder_;
  const fs::path dir_ = folder_.Path();
};

TEST_F(ExportTool, WrongUsageExitsWith2AndShowsTheUsage) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "missing file name"},
      {{"in.hdf"}, "missing file name"},
      {{"a", "b", "c"}, "too many file names"},
      {{"--list"}, "missing file name"},
      {{"--list", "a", "b"}, "too many file names"},
      {{"--bogus", "a", "b"}, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    Capture out, err;
    EXPECT_EQ(RunExportTool(c.args, out.fd(), err.fd()), ExitUsage) << c.message;
    EXPECT_EQ(err.Text().rfind(std::string("tablora-export: ") + c.message + "\nUsage: ", 0), 0u)
        << err.Text();
    EXPECT_EQ(out.Text(), "");
  }
}

TEST_F(ExportTool, HelpAndVersion) {
  EXPECT_EQ(Run({"--help"}), ExitSuccess);
  EXPECT_NE(out_.Text().find("  4  INPUT has no provider table"), std::string::npos);
  Capture out;
  EXPECT_EQ(RunExportTool({"--version"}, out.fd(), err_.fd()), ExitSuccess);
  EXPECT_EQ(out.Text(), "tablora-export " TABLORA_VERSION_FOR_TEST "\n");
  EXPECT_EQ(err_.Text(), "");
}

TEST_F(ExportTool, ExportsEverySampleExactly) {
  for (const char* name : {"table-second", "providers", "two-tables"}) {
    SCOPED_TRACE(name);
    const std::string input = kExamples + "/" + name + (name == std::string("providers") ? ".idd" : ".hdf");
    const std::string expected = ReadAll(kExamples + "/" + name + ".csv");
    ASSERT_FALSE(expected.empty());
    const fs::path output = dir_ / "out.csv";
    EXPECT_EQ(Run({input, output.string()}), ExitSuccess) << err_.Text();
    EXPECT_EQ(ReadAll(output), expected);

    Capture out;
    EXPECT_EQ(RunExportTool({input, "-"}, out.fd(), err_.fd()), ExitSuccess);
    EXPECT_EQ(out.Text(), expected);
  }
  EXPECT_EQ(err_.Text(), "");
}

TEST_F(ExportTool, ListsTheBlocksAndMarksTheTable) {
  const std::string input = kExamples + "/two-tables.hdf";
  EXPECT_EQ(Run({"--list", input}), ExitSuccess);
  const std::string text = out_.Text();
  EXPECT_EQ(text.rfind(input + ": HDF file, version 1, ", 0), 0u) << text;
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
  const std::string missing = (dir_ / "missing.hdf").string();
  const std::string noTable = kExamples + "/no-table.hdf";
  const std::string table = kExamples + "/table-second.hdf";
  const std::string unwritable = (dir_ / "no" / "such" / "folder.csv").string();
  const std::string oddName = (dir_ / "two\nlines\x1B[2J.hdf").string();
  const std::string oddQuoted = "\"" + dir_.string() + "/two\\nlines\\x1B[2J.hdf\"";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{missing, (dir_ / "out.csv").string()}, ExitUnreadable,
       "Cannot read \"" + missing + "\": cannot open the file: No such file or directory"},
      {{noTable, (dir_ / "out.csv").string()}, ExitNoTable,
       "\"" + noTable + "\" has no provider table (block kind 1, tag 0x140000); nothing written"},
      {{table, unwritable}, ExitWriteFailed, "Cannot write \"" + unwritable + "\": Path not found"},
      {{table, dir_.string()}, ExitWriteFailed, "Cannot write \"" + dir_.string() + "\": File access denied"},
      // A name that would break the line or drive the terminal is escaped.
      {{oddName, (dir_ / "out.csv").string()}, ExitUnreadable,
       "Cannot read " + oddQuoted + ": cannot open the file: No such file or directory"},
      {{noTable, oddName}, ExitNoTable,
       "\"" + noTable + "\" has no provider table (block kind 1, tag 0x140000); nothing written"},
  };
  for (const auto& c : cases) {
    Capture out, err;
    EXPECT_EQ(RunExportTool(c.args, out.fd(), err.fd()), c.status);
    EXPECT_EQ(err.Text(), "tablora-export: " + c.message + "\n");
    EXPECT_EQ(out.Text(), "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
}

TEST_F(ExportTool, AFullStandardOutputIsAWriteFailure) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(RunExportTool({kExamples + "/providers.idd", "-"}, full, err_.fd()), ExitWriteFailed);
  EXPECT_EQ(RunExportTool({"--version"}, full, err_.fd()), ExitWriteFailed);
  ::close(full);
  EXPECT_EQ(err_.Text(),
            "tablora-export: Cannot write standard output: Disk full\n"
            "tablora-export: Cannot write standard output: Disk full\n");
}

// A FIFO given as INPUT is read as cat reads it: its writer may come late.
TEST_F(ExportTool, ReadsAFifoFromAWriterThatComesLate) {
  const std::string fifo = (dir_ / "input.idd").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string content = ReadAll(kExamples + "/providers.idd");
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Without blocking: should the reader be gone, the writer is not stuck.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      ADD_FAILURE() << "short write into the FIFO";
    ::close(fd);
  });
  EXPECT_EQ(Run({fifo, "-"}), ExitSuccess) << err_.Text();
  writer.join();
  EXPECT_EQ(out_.Text(), ReadAll(kExamples + "/providers.csv"));
}

}  // namespace
}  // namespace tablora
