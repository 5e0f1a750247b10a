// Saving with real files: replacing, permission bits, symbolic links,
// devices, and the errors the system really gives. A failed save leaves the
// old file byte for byte and no temporary file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "child_process.h"
#include "export_test_support.h"
#include "file_identity.h"
#include "file_ops_support_posix.h"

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
  std::string Export(const std::string& name) { return ExportError(Path(name), table_.Block()); }

  // Exporting to name fails with the text and changes nothing in the folder.
  void ExpectFailureChangesNothing(const std::string& name, const std::string& text) {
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
  const LowMemoryTable table_{HexBytes("12 34 56 78 9A BC DE F0 01 23 45 67 89 AB CD EF")};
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

// The new file takes the old one's permission bits, but never set-user-ID,
// set-group-ID or sticky: those were given to the old file, not to a CSV.
TEST_F(SaveTest, KeepsPermissionBitsOfReplacedFile) {
  const struct {
    mode_t old, now;
  } cases[] = {{0640, 0640},  {0600, 0600},  {0604, 0604}, {0755, 0755},
               {02750, 0750}, {04755, 0755}, {01666, 0666}};
  for (const auto& mode : cases) {
    WriteFile(Path("out.csv"), kOldContent);
    ASSERT_EQ(chmod(Path("out.csv").c_str(), mode.old), 0);
    EXPECT_EQ(Export("out.csv"), "");
    EXPECT_EQ(ModeOf(Path("out.csv")) & 07777, mode.now) << std::oct << mode.old;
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
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"absent.csv", "chain.csv", "dangling.csv",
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
  ExpectFailureChangesNothing("loop-a", "I/O error 40 (Too many levels of symbolic links)");
  ExpectFailureChangesNothing("folder/", "File access denied");
  ExpectFailureChangesNothing("file.csv/", "Path not found");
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
    EXPECT_EQ(error.Code(), std::errc::no_space_on_device);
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

struct AccessCase {
  const char* name;
  mode_t folderMode;
  mode_t fileMode;  // 0: no file
};

void PrintTo(const AccessCase& access, std::ostream* out) { *out << access.name; }

class UnprivilegedSaveTest : public SaveTest, public ::testing::WithParamInterface<AccessCase> {};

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
    if (!BecomeNobody()) return std::string("cannot become nobody");
    return Export("out.csv");
  });

  EXPECT_EQ(error, "File access denied");
  EXPECT_EQ(folder_.Names(), before);
  if (access.fileMode != 0) {
    EXPECT_EQ(ReadFile(Path("out.csv")), kOldContent);
  }
}

INSTANTIATE_TEST_SUITE_P(Save, UnprivilegedSaveTest,
                         ::testing::Values(AccessCase{"ReadOnlyFileInOpenFolder", 0777, 0444},
                                           AccessCase{"NewFileInClosedFolder", 0755, 0},
                                           AccessCase{"WritableFileInClosedFolder", 0755, 0666}),
                         [](const auto& info) { return info.param.name; });

class TemporarySaveTest : public SaveTest, public ::testing::WithParamInterface<Temporary> {
 protected:
  FileOps& Ops() { return GetParam() == Temporary::kNamed ? named_ : SystemFileOps(); }
  NoUnnamedFilesOps named_;
};

INSTANTIATE_TEST_SUITE_P(Save, TemporarySaveTest,
                         ::testing::Values(Temporary::kUnnamed, Temporary::kNamed),
                         ::testing::PrintToStringParamName());

// A file size limit makes a write fail with EFBIG: the save fails, and the
// limit's signal, which would end the program, does not.
TEST_P(TemporarySaveTest, FileSizeLimitKeepsOldFile) {
  const LowMemoryTable table(RandomRecords(70000, 3));
  WriteFile(Path("out.csv"), kOldContent);

  const std::string error = RunInChild([&] {
    const rlimit limit{64 << 10, 64 << 10};
    if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return std::string("cannot limit the file size");
    }
    return ExportError(Path("out.csv"), table.Block(), {}, Ops());
  });

  EXPECT_EQ(error, "Disk full");
  EXPECT_EQ(ReadFile(Path("out.csv")), kOldContent);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.csv"});
}

// Looks at the temporary file while its content is written.
class WatchingFileOps : public ForwardingFileOps {
 public:
  WatchingFileOps(FileOps& inner, const TemporaryFolder& folder) : inner_(inner), folder_(folder) {}
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
    return inner_.Openat(dirFd, path, flags, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (!watched_) {
      watched_ = true;
      struct stat info {};
      if (fstat(fd, &info) == 0) modeWhileWriting_ = info.st_mode & 07777;
      namesWhileWriting_ = folder_.Names();
    }
    return ForwardingFileOps::Write(fd, data, size);
  }

  mode_t modeWhileWriting_ = 07777;
  std::vector<std::string> namesWhileWriting_;

 private:
  FileOps& inner_;
  const TemporaryFolder& folder_;
  bool watched_ = false;
};

// Nobody else can read the new content before it is complete: an unnamed
// file has no name to open it by, and a named one is its owner's alone.
// Only the complete file gets the bits that let others read it.
TEST_P(TemporarySaveTest, TemporaryFileIsPrivateWhileWritten) {
  WriteFile(Path("out.csv"), kOldContent);
  ASSERT_EQ(chmod(Path("out.csv").c_str(), 0644), 0);
  WatchingFileOps ops(Ops(), folder_);
  EXPECT_EQ(ExportError(Path("out.csv"), table_.Block(), {}, ops), "");
  EXPECT_EQ(ops.modeWhileWriting_, 0600u);
  if (GetParam() == Temporary::kUnnamed) {
    EXPECT_EQ(ops.namesWhileWriting_, std::vector<std::string>{"out.csv"});
  } else {
    ASSERT_EQ(ops.namesWhileWriting_.size(), 2u);
    EXPECT_TRUE(IsTemporaryName(ops.namesWhileWriting_[0], "out.csv")) << ops.namesWhileWriting_[0];
  }
  EXPECT_EQ(ModeOf(Path("out.csv")) & 07777, 0644u);
  EXPECT_EQ(ReadFile(Path("out.csv")), kSampleCsv);
}

// Raises a signal at one moment of the save: as soon as the temporary file
// is made under its name, while the text is written, or just before the
// temporary file is renamed over the target.
class SignalingFileOps : public ForwardingFileOps {
 public:
  enum Moment { kAsItIsNamed, kWhileWriting, kBeforeRename };
  SignalingFileOps(FileOps& inner, int signalNumber, Moment moment)
      : inner_(inner), signal_(signalNumber), moment_(moment) {}
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
    const int fd = inner_.Openat(dirFd, path, flags, mode);
    if (moment_ == kAsItIsNamed && fd >= 0 && (flags & O_CREAT) != 0) kill(getpid(), signal_);
    return fd;
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (moment_ == kWhileWriting && ++writes_ == 3) kill(getpid(), signal_);
    return ForwardingFileOps::Write(fd, data, size);
  }
  int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
    if (moment_ == kBeforeRename) kill(getpid(), signal_);
    return ForwardingFileOps::Renameat(fromDirFd, from, toDirFd, to);
  }

 private:
  FileOps& inner_;
  const int signal_;
  const Moment moment_;
  int writes_ = 0;
};

struct SignalCase {
  int signal;
  Temporary temporary;
  SignalingFileOps::Moment moment;
  TableFormat format = TableFormat::kCsv;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << strsignal(c.signal) << ", " << (c.temporary == Temporary::kNamed ? "named" : "unnamed")
       << ", "
       << (c.moment == SignalingFileOps::kAsItIsNamed    ? "as it is named"
           : c.moment == SignalingFileOps::kWhileWriting ? "while writing"
                                                         : "before the rename")
       << (c.format == TableFormat::kWorkbook ? ", workbook" : "");
}

class InterruptedSaveTest : public SaveTest, public ::testing::WithParamInterface<SignalCase> {};

// A large save interrupted by a signal: the program ends by that signal,
// as it would have without the save, and leaves the old file as it was
// and no temporary file.
TEST_P(InterruptedSaveTest, LeavesNothingBehind) {
  const SignalCase& c = GetParam();
  const LowMemoryTable table(RandomRecords(200000, 7));
  WriteFile(Path("out.csv"), kOldContent);
  const std::vector<std::string> before = folder_.Names();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NoUnnamedFilesOps named;
    FileOps& inner =
        c.temporary == Temporary::kNamed ? static_cast<FileOps&>(named) : SystemFileOps();
    SignalingFileOps ops(inner, c.signal, c.moment);
    SaveOptions options;
    options.format = c.format;
    ExportError(Path("out.csv"), table.Block(), options, ops);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended normally";
  EXPECT_EQ(WTERMSIG(status), c.signal);
  EXPECT_EQ(folder_.Names(), before);
  EXPECT_EQ(ReadFile(Path("out.csv")), kOldContent);
}

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM})
    for (const Temporary temporary : {Temporary::kUnnamed, Temporary::kNamed})
      for (const auto moment : {SignalingFileOps::kWhileWriting, SignalingFileOps::kBeforeRename})
        cases.push_back({signalNumber, temporary, moment});
  // No signal comes between the moment a temporary file has its name and
  // the moment it is registered for removal.
  cases.push_back({SIGTERM, Temporary::kNamed, SignalingFileOps::kAsItIsNamed});
  // Nothing can clean up after SIGKILL: an unnamed file needs nothing.
  cases.push_back({SIGKILL, Temporary::kUnnamed, SignalingFileOps::kWhileWriting});
  // A workbook is named and renamed as the CSV, and gone over as it is
  // written.
  for (const Temporary temporary : {Temporary::kUnnamed, Temporary::kNamed})
    for (const auto moment : {SignalingFileOps::kWhileWriting, SignalingFileOps::kBeforeRename})
      cases.push_back({SIGTERM, temporary, moment, TableFormat::kWorkbook});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Save, InterruptedSaveTest, ::testing::ValuesIn(SignalCases()));

// Throws out of the middle of the writing, as an exhausted memory would.
class ThrowingFileOps : public NoUnnamedFilesOps {
 public:
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (++writes_ == 2) throw std::bad_alloc();
    return NoUnnamedFilesOps::Write(fd, data, size);
  }

 private:
  int writes_ = 0;
};

TEST_F(SaveTest, AnyExceptionRemovesTheTemporaryFile) {
  const LowMemoryTable table(RandomRecords(100000, 9));
  WriteFile(Path("out.csv"), kOldContent);
  ThrowingFileOps ops;
  // Memory running out is told as such.
  try {
    ExportTable(Path("out.csv"), table.Block(), {}, ops);
    ADD_FAILURE() << "no error raised";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), "Not enough memory");
    EXPECT_EQ(error.Code(), make_error_code(InOutErrc::kNoMemory));
  }
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(ReadFile(Path("out.csv")), kOldContent);
}

// Root replacing somebody else's file gives the new file to that owner,
// and does not hand on set-user-ID or set-group-ID bits.
TEST_F(SaveTest, ReplacedFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  WriteFile(Path("out.csv"), kOldContent);
  ASSERT_EQ(chown(Path("out.csv").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(Path("out.csv").c_str(), 06777), 0);
  EXPECT_EQ(Export("out.csv"), "");
  struct stat info {};
  ASSERT_EQ(lstat(Path("out.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0777u);
  EXPECT_EQ(ReadFile(Path("out.csv")), kSampleCsv);
}

// In a sticky folder that everybody may write to, a symbolic link is
// followed only when it belongs to the one who follows it or to the
// folder's owner, whatever fs.protected_symlinks says on this machine.
struct LinkCase {
  const char* name;
  bool folderOfNobody;  // else root's
  bool linkOfNobody;    // else root's
  bool throughFolder;   // the link names a folder on the path
  bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class SharedFolderLinkTest : public SaveTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SharedFolderLinkTest, FollowsOnlyLinksTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of nobody";
  const LinkCase& c = GetParam();
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
  const std::string shared = Path("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  if (c.folderOfNobody) {
    ASSERT_EQ(chown(shared.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(mkdir(Path("private").c_str(), 0700), 0);
  WriteFile(Path("private/secret.csv"), kOldContent);
  const std::string text = c.throughFolder ? Path("private") : Path("private/secret.csv");
  const std::string link = shared + "/link";
  if (c.linkOfNobody) {
    ASSERT_EQ(SymlinkAsNobody(text, link), "");
  } else {
    ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
  }
  const std::string target = c.throughFolder ? link + "/secret.csv" : link;

  EXPECT_EQ(ExportError(target, table_.Block()), c.followed ? "" : "File access denied");
  EXPECT_EQ(ReadFile(Path("private/secret.csv")), c.followed ? kSampleCsv : kOldContent);
  EXPECT_EQ(FolderNames(Path("private")), std::vector<std::string>{"secret.csv"});
  EXPECT_EQ(FolderNames(shared), std::vector<std::string>{"link"});
}

INSTANTIATE_TEST_SUITE_P(
    Save, SharedFolderLinkTest,
    ::testing::Values(LinkCase{"OwnLink", false, false, false, true},
                      LinkCase{"AnotherUsersLink", false, true, false, false},
                      LinkCase{"AnotherUsersLinkToAFolder", false, true, true, false},
                      LinkCase{"LinkOfTheFoldersOwner", true, true, false, true},
                      LinkCase{"OwnLinkInAnotherUsersFolder", true, false, false, true}),
    [](const auto& info) { return info.param.name; });

// A dangling link of another user in a shared folder creates nothing.
TEST_F(SaveTest, AnotherUsersDanglingLinkCreatesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of nobody";
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
  ASSERT_EQ(SymlinkAsNobody(Path("planted.csv"), Path("shared/out.csv")), "");
  EXPECT_EQ(ExportError(Path("shared/out.csv"), table_.Block()), "File access denied");
  EXPECT_FALSE(Exists(Path("planted.csv")));
}

// The names of open descriptors are written through those descriptors:
// nothing is created or renamed, and what was opened for appending is
// appended to.
TEST_F(SaveTest, WritesThroughNamedDescriptors) {
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    SCOPED_TRACE(prefix);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(ExportError(prefix + std::to_string(fds[1]), table_.Block()), "");
    close(fds[1]);
    std::string text(4096, '\0');
    const ssize_t length = read(fds[0], text.data(), text.size());
    close(fds[0]);
    EXPECT_EQ(text.substr(0, length > 0 ? length : 0), kSampleCsv);
  }

  WriteFile(Path("log"), kOldContent);
  const int log = open(Path("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 0);
  ASSERT_EQ(symlink(("/dev/fd/" + std::to_string(log)).c_str(), Path("to-log.csv").c_str()), 0);
  EXPECT_EQ(Export("to-log.csv"), "");
  EXPECT_EQ(ExportError("/proc/self/fd/" + std::to_string(log), table_.Block()), "");
  close(log);
  EXPECT_EQ(ReadFile(Path("log")), std::string(kOldContent) + kSampleCsv + kSampleCsv);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"log", "to-log.csv"}));

  EXPECT_EQ(ExportError("/dev/fd/999", table_.Block()), "I/O error 9 (Bad file descriptor)");
}

// Every spelling of a descriptor's name, and links to one, relative or
// not, are that descriptor: an appended log is appended to, a pipe gets
// the text, and a deleted file's descriptor is written, not a new file
// named after it.
TEST_F(SaveTest, WritesThroughEverySpellingOfADescriptorName) {
  WriteFile(Path("log"), kOldContent);
  const int log = open(Path("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 0);
  const std::string n = std::to_string(log);
  std::string up;  // from the folder to the root
  for (const char c : folder_.Path())
    if (c == '/') up += "../";
  ASSERT_EQ(symlink((up + "proc/self/fd/" + n).c_str(), Path("relative.csv").c_str()), 0);
  ASSERT_EQ(symlink(("/proc/self/./fd/" + n).c_str(), Path("absolute.csv").c_str()), 0);
  const std::vector<std::string> spellings = {
      "/dev/fd/./" + n,           "/proc/self/fd//" + n,
      "/proc/self/./fd/" + n,     "/proc/thread-self/fd/" + n,
      "/proc/self/fd/../fd/" + n, "//dev//fd/" + n,
      Path("relative.csv"),       Path("absolute.csv"),
  };
  std::string expected = kOldContent;
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(ExportError(spelling, table_.Block()), "");
    expected += kSampleCsv;
  }
  close(log);
  EXPECT_EQ(ReadFile(Path("log")), expected);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(ExportError("/proc/self/fd//" + std::to_string(fds[1]), table_.Block()), "");
  close(fds[1]);
  std::string text(4096, '\0');
  const ssize_t length = read(fds[0], text.data(), text.size());
  close(fds[0]);
  EXPECT_EQ(text.substr(0, length > 0 ? length : 0), kSampleCsv);

  const int gone = open(Path("gone").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(gone, 0);
  ASSERT_EQ(unlink(Path("gone").c_str()), 0);
  EXPECT_EQ(ExportError("/proc/self/fd//" + std::to_string(gone), table_.Block()), "");
  struct stat written {};
  ASSERT_EQ(fstat(gone, &written), 0);
  EXPECT_EQ(written.st_size, static_cast<off_t>(sizeof kSampleCsv - 1));
  close(gone);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"absolute.csv", "log", "relative.csv"}));
}

// Neither a FIFO without a reader nor a socket makes the save wait.
TEST_F(SaveTest, StreamsThatCannotBeWrittenFailAtOnce) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ExpectFailureChangesNothing("fifo", "No program is reading from the FIFO");

  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = Path("socket");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 1), 0);
  ExpectFailureChangesNothing("socket", "A socket cannot be opened as a file");
  close(server);
}

// A reader that holds the FIFO open but stops reading ends a save that has
// a time limit, as the window's has.
TEST_F(SaveTest, ReaderThatStopsReadingEndsALimitedSave) {
  const LowMemoryTable table(RandomRecords(100000, 4));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  SaveOptions options;
  options.streamTimeoutMs = 200;
  EXPECT_EQ(ExportError(Path("fifo"), table.Block(), options), "The reader stopped reading");
  close(reader);
}

// The file the table was read from is never the target, whichever name
// leads to it; and a descriptor open on it is not written either.
TEST_F(SaveTest, TheSourceIsNeverReplaced) {
  WriteFile(Path("in.idd"), kOldContent);
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("in.idd", Path("link.idd").c_str()), 0);
  ASSERT_EQ(link(Path("in.idd").c_str(), Path("hard.idd").c_str()), 0);
  SaveOptions options;
  options.source =
      SourceFile{"in.idd", *IdentityOfPath(Path("in.idd")), {}, "the file the table was read from"};
  const std::vector<std::string> before = folder_.Names();
  for (const std::string& spelling :
       {Path("in.idd"), Path("sub/../in.idd"), Path("./link.idd"), Path("hard.idd")}) {
    EXPECT_EQ(
        ExportError(spelling, table_.Block(), options),
        "Cannot save to \"" + spelling + "\": it is \"in.idd\", the file the table was read from");
  }
  const int fd = open(Path("in.idd").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_THROW(WriteTable(fd, table_.Data(), table_.Size(), options), ESameFileError);
  EXPECT_NE(ExportError("/dev/fd/" + std::to_string(fd), table_.Block(), options), "");
  close(fd);
  EXPECT_EQ(ReadFile(Path("in.idd")), kOldContent);
  EXPECT_EQ(folder_.Names(), before);

  EXPECT_EQ(ExportError(Path("other.csv"), table_.Block(), options), "");
}

}  // namespace
}  // namespace tablora::test
