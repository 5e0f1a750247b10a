// Saving with real files: replacing, permission bits, symbolic links,
// devices, and the errors the system really gives. A failed save leaves the
// old file byte for byte and no temporary file behind.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export_test_support.h"

namespace tablora::test {
namespace {

constexpr char kOldContent[] = "old content\nwith two lines\n";
constexpr char kSampleCsv[] =
    "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3\r\n"
    "Pr01,1234,5678,9ABC,DEF0,0123,4567,89AB,CDEF\r\n";

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

std::string LinkText(const std::string& path) {
  char text[4096];
  const ssize_t length = readlink(path.c_str(), text, sizeof text);
  return length < 0 ? "(not a link)" : std::string(text, length);
}

class SaveTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::string Export(const std::string& name) {
    return ExportError(Path(name), table_.Block());
  }

  // Exporting to name fails with the text and changes nothing in the folder.
  void ExpectFailureChangesNothing(const std::string& name,
                                   const std::string& text) {
    const std::vector<std::string> before = folder_.Names();
    const bool existed = Exists(Path(name)) && S_ISREG(ModeOf(Path(name)));
    const std::string old = existed ? ReadFile(Path(name)) : "";
    EXPECT_EQ(Export(name), text);
    EXPECT_EQ(folder_.Names(), before);
    if (existed) {
      EXPECT_EQ(ReadFile(Path(name)), old);
    }
  }

  TemporaryFolder folder_;
  const LowMemoryTable table_{
      HexBytes("12 34 56 78 9A BC DE F0 01 23 45 67 89 AB CD EF")};
};

TEST_F(SaveTest, CreatesNewFileWithTheUmasksMode) {
  const mode_t oldMask = umask(027);
  const std::string error = Export("new.csv");
  umask(oldMask);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadFile(Path("new.csv")), kSampleCsv);
  EXPECT_EQ(ModeOf(Path("new.csv")) & 07777, 0640u);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"new.csv"});
}

TEST_F(SaveTest, ReplacesLongerContentAndSavingTwiceIsIdentical) {
  WriteFile(Path("out.csv"), std::string(10000, 'x'));
  ASSERT_EQ(Export("out.csv"), "");
  const std::string first = ReadFile(Path("out.csv"));
  EXPECT_EQ(first, kSampleCsv);
  ASSERT_EQ(Export("out.csv"), "");
  EXPECT_EQ(ReadFile(Path("out.csv")), first);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.csv"});
}

TEST_F(SaveTest, KeepsPermissionBitsOfReplacedFile) {
  for (const mode_t mode : {0640, 0600, 0604, 0755, 02750}) {
    WriteFile(Path("out.csv"), kOldContent);
    ASSERT_EQ(chmod(Path("out.csv").c_str(), mode), 0);
    EXPECT_EQ(Export("out.csv"), "");
    EXPECT_EQ(ModeOf(Path("out.csv")) & 07777, mode) << std::oct << mode;
    EXPECT_EQ(ReadFile(Path("out.csv")), kSampleCsv);
  }
}

TEST_F(SaveTest, FollowsSymbolicLinksAndKeepsThem) {
  WriteFile(Path("data.csv"), kOldContent);
  ASSERT_EQ(symlink("data.csv", Path("link.csv").c_str()), 0);
  ASSERT_EQ(symlink("link.csv", Path("chain.csv").c_str()), 0);
  ASSERT_EQ(symlink("absent.csv", Path("dangling.csv").c_str()), 0);

  ASSERT_EQ(Export("link.csv"), "");
  EXPECT_EQ(ReadFile(Path("data.csv")), kSampleCsv);

  WriteFile(Path("data.csv"), kOldContent);
  ASSERT_EQ(Export("chain.csv"), "");
  EXPECT_EQ(ReadFile(Path("data.csv")), kSampleCsv);

  ASSERT_EQ(Export("dangling.csv"), "");
  EXPECT_EQ(ReadFile(Path("absent.csv")), kSampleCsv);

  EXPECT_EQ(LinkText(Path("link.csv")), "data.csv");
  EXPECT_EQ(LinkText(Path("chain.csv")), "link.csv");
  EXPECT_EQ(LinkText(Path("dangling.csv")), "absent.csv");
  EXPECT_EQ(folder_.Names(),
            (std::vector<std::string>{"absent.csv", "chain.csv", "dangling.csv",
                                      "data.csv", "link.csv"}));
}

TEST_F(SaveTest, LinkIntoAnotherFolderReplacesTheFileThere) {
  const TemporaryFolder other;
  WriteFile(other.Path("data.csv"), kOldContent);
  ASSERT_EQ(chmod(other.Path("data.csv").c_str(), 0640), 0);
  ASSERT_EQ(symlink(other.Path("data.csv").c_str(), Path("link.csv").c_str()), 0);
  ASSERT_EQ(Export("link.csv"), "");
  EXPECT_EQ(ReadFile(other.Path("data.csv")), kSampleCsv);
  EXPECT_EQ(ModeOf(other.Path("data.csv")) & 07777, 0640u);
  EXPECT_EQ(LinkText(Path("link.csv")), other.Path("data.csv"));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"link.csv"});
  EXPECT_EQ(other.Names(), std::vector<std::string>{"data.csv"});
}

TEST_F(SaveTest, PathErrors) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("folder", Path("folder-link").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", Path("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", Path("loop-b").c_str()), 0);
  WriteFile(Path("file.csv"), kOldContent);

  ExpectFailureChangesNothing("missing/out.csv", "Path not found");
  ExpectFailureChangesNothing("file.csv/out.csv", "Path not found");
  ExpectFailureChangesNothing("folder", "File access denied");
  ExpectFailureChangesNothing("folder-link", "File access denied");
  ExpectFailureChangesNothing("loop-a", "I/O error 40");
  ExpectFailureChangesNothing(std::string(300, 'n'), "Invalid filename");
  EXPECT_TRUE(FolderNames(Path("folder")).empty());
  EXPECT_EQ(ExportError("", table_.Block()), "Path not found");
}

TEST_F(SaveTest, WritesDevicesDirectly) {
  EXPECT_EQ(ExportError("/dev/null", table_.Block()), "");
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
  try {
    ExportTable("/dev/full", table_.Block());
    ADD_FAILURE() << "saving to /dev/full succeeded";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), "Disk full");
    EXPECT_EQ(error.ErrorCode(), ENOSPC);
  }
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));
  for (const std::string& name : FolderNames("/dev")) {
    EXPECT_NE(name.rfind(".null.", 0), 0u) << name;
    EXPECT_NE(name.rfind(".full.", 0), 0u) << name;
  }
}

// With the reading end already open, the export writes into the FIFO and
// returns; the text then waits in the pipe.
TEST_F(SaveTest, WritesIntoFifo) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Export("pipe"), "");
  char text[4096];
  const ssize_t length = read(reader, text, sizeof text);
  close(reader);
  EXPECT_EQ(std::string(text, length > 0 ? length : 0), kSampleCsv);
  EXPECT_TRUE(S_ISFIFO(ModeOf(Path("pipe"))));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"pipe"});
}

// Runs body in a child process and returns what it returned.
std::string RunInChild(const std::function<std::string()>& body) {
  int result[2];
  if (pipe(result) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    const std::string text = body();
    const bool sent =
        write(result[1], text.data(), text.size()) ==
        static_cast<ssize_t>(text.size());
    _exit(sent ? 0 : 1);
  }
  close(result[1]);
  std::string text;
  char piece[256];
  for (ssize_t length; (length = read(result[0], piece, sizeof piece)) > 0;) {
    text.append(piece, length);
  }
  close(result[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

struct AccessCase {
  const char* name;
  mode_t folderMode;
  mode_t fileMode;  // 0: no file
};

void PrintTo(const AccessCase& access, std::ostream* out) { *out << access.name; }

class UnprivilegedSaveTest : public SaveTest,
                             public ::testing::WithParamInterface<AccessCase> {};

// The child drops root to "nobody", for whom the system checks permissions.
TEST_P(UnprivilegedSaveTest, AccessDeniedChangesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  const AccessCase& access = GetParam();
  if (access.fileMode != 0) {
    WriteFile(Path("out.csv"), kOldContent);
    ASSERT_EQ(chmod(Path("out.csv").c_str(), access.fileMode), 0);
  }
  ASSERT_EQ(chmod(folder_.Path().c_str(), access.folderMode), 0);
  const std::vector<std::string> before = folder_.Names();

  const std::string error = RunInChild([&] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
      return std::string("cannot become nobody");
    }
    return Export("out.csv");
  });

  EXPECT_EQ(error, "File access denied");
  EXPECT_EQ(folder_.Names(), before);
  if (access.fileMode != 0) {
    EXPECT_EQ(ReadFile(Path("out.csv")), kOldContent);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Save, UnprivilegedSaveTest,
    ::testing::Values(AccessCase{"ReadOnlyFileInOpenFolder", 0777, 0444},
                      AccessCase{"NewFileInClosedFolder", 0755, 0},
                      AccessCase{"WritableFileInClosedFolder", 0755, 0666}),
    [](const auto& info) { return info.param.name; });

// A file size limit makes the second write fail with EFBIG.
TEST(SaveLimits, FileSizeLimitKeepsOldFile) {
  const TemporaryFolder folder;
  const LowMemoryTable table(RandomRecords(70000, 3));
  WriteFile(folder.Path("out.csv"), kOldContent);

  const std::string error = RunInChild([&] {
    const rlimit limit{64 << 10, 64 << 10};
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
        setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return std::string("cannot limit the file size");
    }
    return ExportError(folder.Path("out.csv"), table.Block());
  });

  EXPECT_EQ(error, "Disk full");
  EXPECT_EQ(ReadFile(folder.Path("out.csv")), kOldContent);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});
}

}  // namespace
}  // namespace tablora::test
