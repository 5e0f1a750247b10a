// tablora-export's cases that need POSIX files, left out on Windows:
// /dev/full has no Windows counterpart, and FIFOs are POSIX's (named pipes,
// Windows' nearest thing, are tested by save_targets_test_windows).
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
