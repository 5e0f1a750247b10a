// The window's logic with what POSIX file systems have beside files:
// FIFOs and symbolic links given as FILE, and names that the file's
// identity does not tell apart: the file read through a bindfs mirror of
// its folder and saved through the folder, and the other way round (in a
// private mount and process namespace of a child of the test, which ends
// the mirror's process with it; needs root, FUSE and bindfs).
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "recording_view.h"
#include "sample_files.h"
#include "tablora/save_file.h"
#include "tablora/window_logic.h"
#include "temporary_folder.h"

namespace tablora {
namespace {

using test::ReadFile;
using test::RunInChild;
using test::TemporaryFolder;

// Opens input and saves over output in a new window: what happened, "" when
// the save was refused as the file read and output kept its bytes.
std::string SaveOver(const std::string& input, const std::string& output) {
  const std::string before = ReadFile(output);
  RecordingView view;
  WindowLogic logic(view);
  view.choices_.push_back(FileChoice{input, 0});
  try {
    logic.OpenClick();
  } catch (const std::exception& error) {
    return error.what();
  }
  if (view.calls_.back() != "beep") return input + " holds no table";
  view.choices_.push_back(FileChoice{output, 0});
  std::string outcome;
  try {
    logic.SaveClick();
    outcome = output + " was saved over";
  } catch (const ESameFileError& error) {
    const std::string expected = "Cannot save to \"" + output + "\": it is \"" + input +
                                 "\", the file the table was read from";
    if (error.what() != expected) outcome = std::string("the refusal said ") + error.what();
  } catch (const std::exception& error) {
    outcome = std::string("the save failed: ") + error.what();
  }
  if (ReadFile(output) != before) {
    outcome += "; its bytes changed";
    test::WriteFile(output, before);  // for the cases that follow
  }
  return outcome;
}

using Calls = std::vector<std::string>;

// A FIFO chosen in the Open dialog is no file to read (a read would wait
// for a writer); named on the command line, it is reported, and so is a
// link that leads nowhere. What was read before stays either way.
TEST(WindowLogicPosix, AFifoOrADanglingLinkIsNoFileToRead) {
  const TemporaryFolder folder;
  examples::WriteSampleFiles(folder.Path());
  const std::string fifo = folder.Path("fifo.hdf");
  const std::string dangling = folder.Path("dangling.hdf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(folder.Path("gone.hdf").c_str(), dangling.c_str()), 0);
  RecordingView view;
  WindowLogic logic(view);
  view.choices_.push_back(FileChoice{folder.Path("table-second.hdf"), 0});
  view.choices_.push_back(FileChoice{folder.Path("before.csv"), 0});
  logic.OpenClick();
  logic.SaveClick();
  view.calls_.clear();

  view.choices_.push_back(FileChoice{fifo, 0});
  logic.OpenClick();
  EXPECT_EQ(view.calls_, Calls{"open dialog"});
  view.calls_.clear();
  for (const auto& [name, reason] :
       {std::pair{fifo, std::string("it is not a regular file")},
        std::pair{dangling, std::string("cannot open the file: No such file or directory")}}) {
    try {
      logic.OpenCommandLine(std::vector<std::string>{name});
      ADD_FAILURE() << "no error raised for " << name;
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot read \"" + name + "\": " + reason);
    }
  }
  EXPECT_TRUE(view.calls_.empty());
  view.choices_.push_back(FileChoice{folder.Path("after.csv"), 0});
  logic.SaveClick();
  EXPECT_EQ(view.calls_, Calls{"save dialog"});
  EXPECT_EQ(ReadFile(folder.Path("after.csv")), ReadFile(folder.Path("before.csv")));
}

// Another user who swaps the name chosen for a FIFO while the window opens
// it (here: while the window lets pending events through) neither makes
// the window wait for a writer nor gets a message shown: the FIFO is read
// as nothing, as when it was chosen. The window then reads the next file.
TEST(WindowLogicPosix, ANameSwappedForAFifoWhileOpeningIsNeverWaitedFor) {
  const TemporaryFolder folder;
  examples::WriteSampleFiles(folder.Path());
  const std::string chosen = folder.Path("chosen.hdf");
  ASSERT_EQ(link(folder.Path("table-second.hdf").c_str(), chosen.c_str()), 0);
  ASSERT_EQ(mkfifo(folder.Path("fifo").c_str(), 0600), 0);
  const std::string outcome = RunInChild([&]() -> std::string {
    // A read that waits for a writer ends the child instead.
    alarm(60);
    struct SwappingView : RecordingView {
      void ProcessPendingEvents() override {
        RecordingView::ProcessPendingEvents();
        if (swap) std::exchange(swap, nullptr)();
      }
      std::function<void()> swap;
    } view;
    view.swap = [&] { rename(folder.Path("fifo").c_str(), chosen.c_str()); };
    WindowLogic logic(view);
    view.choices_.push_back(FileChoice{chosen, 0});
    view.choices_.push_back(FileChoice{folder.Path("table-second.hdf"), 0});
    try {
      logic.OpenClick();
    } catch (const std::exception& error) {
      return std::string("the open said ") + error.what();
    }
    std::string calls;
    for (const std::string& call : view.calls_) calls += call + "; ";
    logic.OpenClick();
    if (view.calls_.back() != "beep") return "the next file was not read";
    return calls;
  });
  EXPECT_EQ(outcome, "open dialog; pending; disable save; ");
}

// A symbolic link to the file read is the file read.
TEST(WindowLogicPosix, SaveNeverReplacesTheFileReadThroughALink) {
  const TemporaryFolder folder;
  examples::WriteSampleFiles(folder.Path());
  ASSERT_EQ(symlink("table-second.hdf", folder.Path("link.hdf").c_str()), 0);
  EXPECT_EQ(SaveOver(folder.Path("table-second.hdf"), folder.Path("link.hdf")), "");
}

TEST(WindowLogicPosix, SaveNeverReplacesTheFileReadThroughAMirror) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, for a private mount namespace";
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  if (std::system("command -v bindfs >/dev/null") != 0) GTEST_SKIP() << "bindfs is not installed";
  const TemporaryFolder folder;
  const std::string files = folder.Path("files");
  const std::string mirror = folder.Path("mirror");
  ASSERT_EQ(mkdir(files.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(mirror.c_str(), 0755), 0);
  examples::WriteSampleFiles(files);

  const std::string outcome = RunInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) return "skip: no private namespaces here";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "skip: the mounts cannot be made private";
    // The first process of the new process namespace: when it ends, so does
    // every process left in it, the mirror's too.
    return RunInChild([&]() -> std::string {
      // bindfs returns once the mirror is mounted.
      if (std::system(("bindfs '" + files + "' '" + mirror + "' 2>/dev/null").c_str()) != 0)
        return "skip: bindfs cannot mount a mirror here";
      std::string failures;
      for (const auto& [input, output] :
           {std::pair{mirror + "/providers.idd", files + "/providers.idd"},
            std::pair{files + "/providers.idd", mirror + "/providers.idd"}}) {
        const std::string what = SaveOver(input, output);
        if (!what.empty()) failures += what + "\n";
      }
      umount2(mirror.c_str(), MNT_DETACH);
      return failures;
    });
  });
  if (outcome.starts_with("skip: ")) GTEST_SKIP() << outcome.substr(6);
  EXPECT_EQ(outcome, "");
}

}  // namespace
}  // namespace tablora
