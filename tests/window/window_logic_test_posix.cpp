// The window's save on POSIX file systems whose names the file's identity
// does not tell apart: the file read through a bindfs mirror of its folder
// and saved through the folder, and the other way round. Mounted in a
// private mount and process namespace of a child of the test, which ends
// the mirror's process with it; needs root, FUSE and bindfs.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "child_process.h"
#include "recording_view.h"
#include "sample_files.h"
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
  if (!logic.SaveEnabled()) return input + " holds no table";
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
