// tablora-export's cases that need POSIX files, left out on Windows:
// /dev/full has no Windows counterpart, FIFOs are POSIX's (named pipes,
// Windows' nearest thing, are tested by save_targets_test_windows), and
// Windows refuses names with control characters, quotes or bytes that are
// not UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "export_tool_fixture.h"

namespace tablora {
namespace {

TEST_F(ExportTool, AFullStandardOutputIsAWriteFailure) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(RunExportTool({kExamples + "/providers.idd", "-"}, full, err_.Fd()), kExitWriteFailed);
  EXPECT_EQ(RunExportTool({"--version"}, full, err_.Fd()), kExitWriteFailed);
  ::close(full);
  EXPECT_EQ(err_.Text(),
            "tablora-export: Cannot write standard output: Disk full\n"
            "tablora-export: Cannot write standard output: Disk full\n");
}

// --list names its file as the failures do: quoted, with whatever would
// break the line or drive the terminal escaped, letters of any script as
// they are.
TEST_F(ExportTool, ListShowsTheNameQuoted) {
  const std::string sample = ReadAll(kExamples + "/table-second.hdf");
  const struct {
    std::string name;
    std::string shown;  // between the quotes
  } cases[] = {
      {"plain.hdf", "plain.hdf"},
      {"two\nlines\x1B[2J.hdf", R"(two\nlines\x1B[2J.hdf)"},
      {"tab\tcr\r.hdf", R"(tab\tcr\r.hdf)"},
      {"say \"hi\" \\ there.hdf", R"(say \"hi\" \\ there.hdf)"},
      {"c1\xC2\x9B"
       "31m.hdf",
       R"(c1\xC2\x9B31m.hdf)"},
      {"latin1 caf\xE9.hdf", R"(latin1 caf\xE9.hdf)"},
      {"Pr\u00FCfung \u2713 \u6771\u4EAC.hdf", "Pr\u00FCfung \u2713 \u6771\u4EAC.hdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const fs::path input = dir_ / c.name;
    std::ofstream(input, std::ios::binary) << sample;
    Capture out, err;
    EXPECT_EQ(RunExportTool({"--list", input.string()}, out.Fd(), err.Fd()), kExitSuccess);
    EXPECT_EQ(out.Text(), "\"" + dir_.string() + "/" + c.shown +
                              "\": HDF file, version 1, 3 blocks, 179 bytes\n"
                              "Block  Kind  Tag               Size\n"
                              "    0     2  0x00100000           8\n"
                              "    1     1  0x00140000          68  <- provider table, exported\n"
                              "    2     3  0x00180000          19\n");
    EXPECT_EQ(err.Text(), "");
  }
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
  EXPECT_EQ(Run({fifo, "-"}), kExitSuccess) << err_.Text();
  writer.join();
  EXPECT_EQ(out_.Text(), ReadAll(kExamples + "/providers.csv"));
}

}  // namespace
}  // namespace tablora
