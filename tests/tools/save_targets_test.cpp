// tablora-export run as a user runs it, on every kind of OUTPUT: what it
// writes, what it refuses, and that a refusal leaves every file as it was.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temporary_folder.h"

namespace tablora::test {
namespace {

const std::string kExamples = TABLORA_EXAMPLES_DIR;
constexpr char kOldContent[] = "old content\nwith two lines\n";

// What the program was given and did.
struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string standardError;
};

enum class Output {
  kPipe,        // standard output is a pipe, read by the test
  kAppendedLog  // standard output is the file "log", opened for appending
};

// Runs tablora-export with args in folder, with standard output as given.
// A program that hangs is ended by an alarm after 20 s. The program is
// opened before inChild runs and started through that descriptor, so that
// a child that becomes another user starts it even where that user may not
// pass through the folders of the build (a checkout in a private folder).
ProgramRun RunProgram(const TemporaryFolder& folder, const std::vector<std::string>& args,
                      Output output, std::string& standardOutput,
                      const std::function<void()>& inChild) {
  int errorPipe[2];
  int outputPipe[2];
  if (pipe(errorPipe) != 0 || pipe(outputPipe) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    int out = outputPipe[1];
    if (output == Output::kAppendedLog) out = open(folder.Path("log").c_str(), O_WRONLY | O_APPEND);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(errorPipe[1], STDERR_FILENO) < 0 ||
        chdir(folder.Path().c_str()) != 0)
      _exit(99);
    close(outputPipe[0]);
    close(errorPipe[0]);
    const int program = open(TABLORA_EXPORT_PROGRAM, O_RDONLY | O_CLOEXEC);
    if (program < 0) _exit(98);
    if (inChild) inChild();
    alarm(20);
    std::vector<char*> argv{const_cast<char*>(TABLORA_EXPORT_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    fexecve(program, argv.data(), environ);
    _exit(98);
  }
  close(errorPipe[1]);
  close(outputPipe[1]);
  ProgramRun run;
  char piece[4096];
  for (ssize_t length; (length = read(outputPipe[0], piece, sizeof piece)) > 0;)
    standardOutput.append(piece, static_cast<std::size_t>(length));
  for (ssize_t length; (length = read(errorPipe[0], piece, sizeof piece)) > 0;)
    run.standardError.append(piece, static_cast<std::size_t>(length));
  close(outputPipe[0]);
  close(errorPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

struct TargetCase {
  const char* name;
  bool needsRoot;  // to act as another user
  std::function<void(const TemporaryFolder&)> setUp;
  std::vector<std::string> args;  // in the folder, which holds in.idd
  Output output;
  int status;
  std::string message;  // standard error after "tablora-export: "
  // What the folder holds afterwards: file name and content ("" for none;
  // the CSV stands for the table's CSV).
  std::vector<std::pair<std::string, std::string>> files;
  std::string standardOutput;
  std::function<void(const TemporaryFolder&)> check = nullptr;
  std::function<void()> inChild = nullptr;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

const std::string kCsv = ReadFile(kExamples + "/providers.csv");

// Sets or clears a folder's append-only flag (root only); 0 on success.
int SetAppendOnly(const std::string& folder, bool on) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int flags = 0;
  int result = ioctl(fd, FS_IOC_GETFLAGS, &flags);
  if (result == 0) {
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    result = ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
  return result;
}

// A file's access ACL in the kernel's form, "" for none.
std::string AclOf(const std::string& path) {
  char value[1024];
  const ssize_t length = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  return length < 0 ? "" : std::string(value, static_cast<std::size_t>(length));
}

// The ACL a case expects, as its set-up found it.
std::string expectedAcl;

// The reading end of a FIFO that a case opens and checks.
int fifoReader = -1;

void MakeSharedFolder(const TemporaryFolder& folder) {
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.Path("shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.Path("shared").c_str(), 01777), 0);
}

// A file of the first user and the shared group in a folder that everybody
// may write to, with mode 0606 (the group may not read it, everybody else
// may) and the ACL's entries acl, if any.
void ShutOutTheGroup(const TemporaryFolder& folder, const std::string& acl) {
  const std::string target = folder.Path("shared/out.csv");
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.Path("shared").c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.Path("shared").c_str(), 0777), 0);
  WriteFile(target, kOldContent);
  ASSERT_EQ(chown(target.c_str(), kFirstUser, kSharedGroup), 0);
  ASSERT_EQ(chmod(target.c_str(), 0606), 0);
  if (!acl.empty()) {
    ASSERT_EQ(std::system(("setfacl -m " + acl + " '" + target + "'").c_str()), 0);
  }
}

// The file saved over by the second user is the second user's, with the
// mode given, and a third user of the old group still cannot read it.
void CheckTheGroupShutOut(const TemporaryFolder& folder, mode_t mode) {
  const std::string saved = folder.Path("shared/out.csv");
  struct stat info {};
  ASSERT_EQ(stat(saved.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kSecondUser);
  EXPECT_EQ(info.st_mode & 0777, mode);
  const std::string read = RunInChild([&] {
    if (!BecomeUser(kThirdUser, {kSharedGroup})) return std::string("cannot become the user");
    const int fd = open(saved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno));
    close(fd);
    return std::string("opened");
  });
  EXPECT_EQ(read, std::strerror(EACCES));
}

std::vector<TargetCase> TargetCases() {
  const auto same = [](const std::string& output) {
    return "Cannot write \"" + output + "\": it is the input file \"in.idd\"; nothing written";
  };
  return {
      {"RegularFile",
       false,
       [](const TemporaryFolder& f) { WriteFile(f.Path("out.csv"), kOldContent); },
       {"in.idd", "out.csv"},
       Output::kPipe,
       0,
       "",
       {{"out.csv", kCsv}},
       ""},
      {"OwnLink",
       false,
       [](const TemporaryFolder& f) {
         MakeSharedFolder(f);
         WriteFile(f.Path("data.csv"), kOldContent);
         ASSERT_EQ(symlink("../data.csv", f.Path("shared/out.csv").c_str()), 0);
       },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       0,
       "",
       {{"data.csv", kCsv}},
       ""},
      {"AnotherUsersLinkInASharedFolder",
       true,
       [](const TemporaryFolder& f) {
         MakeSharedFolder(f);
         WriteFile(f.Path("secret.conf"), kOldContent);
         ASSERT_EQ(chmod(f.Path("secret.conf").c_str(), 0600), 0);
         ASSERT_EQ(SymlinkAsNobody(f.Path("secret.conf"), f.Path("shared/out.csv")), "");
       },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       5,
       "Cannot write \"shared/out.csv\": File access denied",
       {{"secret.conf", kOldContent}},
       ""},
      // One member of a group plants a link in the group's sticky folder,
      // into a folder of their own; another member's save does not follow
      // it, as it would not in a folder that everybody may write to.
      {"AnotherMembersLinkInAGroupSharedFolder",
       true,
       [](const TemporaryFolder& f) {
         MakeSharedFolder(f);
         ASSERT_EQ(chown(f.Path("shared").c_str(), 0, kSharedGroup), 0);
         ASSERT_EQ(chmod(f.Path("shared").c_str(), 01770), 0);
         ASSERT_EQ(mkdir(f.Path("planted").c_str(), 0700), 0);
         ASSERT_EQ(chmod(f.Path("planted").c_str(), 0777), 0);
         ASSERT_EQ(chown(f.Path("planted").c_str(), kFirstUser, kFirstUser), 0);
         ASSERT_EQ(symlink("../planted/report.csv", f.Path("shared/report.csv").c_str()), 0);
         ASSERT_EQ(lchown(f.Path("shared/report.csv").c_str(), kFirstUser, kSharedGroup), 0);
       },
       {"in.idd", "shared/report.csv"},
       Output::kPipe,
       5,
       "Cannot write \"shared/report.csv\": File access denied",
       {{"planted/report.csv", ""}},
       "",
       nullptr,
       [] {
         if (!BecomeUser(kSecondUser, {kSharedGroup})) _exit(97);
       }},
      {"AnotherUsersDanglingLinkInASharedFolder",
       true,
       [](const TemporaryFolder& f) {
         MakeSharedFolder(f);
         ASSERT_EQ(SymlinkAsNobody(f.Path("created.csv"), f.Path("shared/out.csv")), "");
       },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       5,
       "Cannot write \"shared/out.csv\": File access denied",
       {{"created.csv", ""}},
       ""},
      // Planted by another user in a shared folder under the name saved to:
      // a file (0666, so writing into it would work) and a FIFO with a
      // reader waiting; neither gets the table, even from root.
      {"AnotherUsersFileInASharedFolder",
       true,
       [](const TemporaryFolder& f) {
         MakeSharedFolder(f);
         WriteFile(f.Path("shared/out.csv"), kOldContent);
         ASSERT_EQ(chown(f.Path("shared/out.csv").c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(chmod(f.Path("shared/out.csv").c_str(), 0666), 0);
       },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       5,
       "Cannot write \"shared/out.csv\": File access denied",
       {{"shared/out.csv", kOldContent}},
       "",
       [](const TemporaryFolder& f) {
         EXPECT_EQ(FolderNames(f.Path("shared")), std::vector<std::string>{"out.csv"});
       }},
      {"AnotherUsersFifoInAGroupSharedFolder",
       true,
       [](const TemporaryFolder& f) {
         MakeSharedFolder(f);
         ASSERT_EQ(chmod(f.Path("shared").c_str(), 01770), 0);
         ASSERT_EQ(mkfifo(f.Path("shared/out.csv").c_str(), 0666), 0);
         ASSERT_EQ(chown(f.Path("shared/out.csv").c_str(), kNobody, kNobody), 0);
         fifoReader = open(f.Path("shared/out.csv").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(fifoReader, 0);
       },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       5,
       "Cannot write \"shared/out.csv\": File access denied",
       {},
       "",
       [](const TemporaryFolder&) {
         char piece[16];
         EXPECT_EQ(read(fifoReader, piece, sizeof piece), 0) << "the FIFO got the table";
         close(fifoReader);
       }},
      // In an append-only folder (chattr +a) names can be made but never
      // removed: an existing file is refused before anything is named, and a
      // new one is linked in straight under its name.
      {"ExistingFileInAnAppendOnlyFolder",
       true,
       [](const TemporaryFolder& f) {
         ASSERT_EQ(mkdir(f.Path("kept").c_str(), 0755), 0);
         WriteFile(f.Path("kept/out.csv"), kOldContent);
         ASSERT_EQ(SetAppendOnly(f.Path("kept"), true), 0);
       },
       {"in.idd", "kept/out.csv"},
       Output::kPipe,
       5,
       "Cannot write \"kept/out.csv\": File access denied",
       {{"kept/out.csv", kOldContent}},
       "",
       [](const TemporaryFolder& f) {
         EXPECT_EQ(SetAppendOnly(f.Path("kept"), false), 0);
         EXPECT_EQ(FolderNames(f.Path("kept")), std::vector<std::string>{"out.csv"});
       }},
      {"NewFileInAnAppendOnlyFolder",
       true,
       [](const TemporaryFolder& f) {
         ASSERT_EQ(mkdir(f.Path("kept").c_str(), 0755), 0);
         ASSERT_EQ(SetAppendOnly(f.Path("kept"), true), 0);
       },
       {"in.idd", "kept/out.csv"},
       Output::kPipe,
       0,
       "",
       {{"kept/out.csv", kCsv}},
       "",
       [](const TemporaryFolder& f) {
         EXPECT_EQ(SetAppendOnly(f.Path("kept"), false), 0);
         EXPECT_EQ(FolderNames(f.Path("kept")), std::vector<std::string>{"out.csv"});
       }},
      // Access never widens: the old file's ACL, user attributes and bits
      // are kept; a new file gets what its folder's default ACL gives, the
      // umask notwithstanding.
      {"OldFilesAclAndAttributesAreKept",
       false,
       [](const TemporaryFolder& f) {
         WriteFile(f.Path("out.csv"), kOldContent);
         ASSERT_EQ(chmod(f.Path("out.csv").c_str(), 0600), 0);
         ASSERT_EQ(
             std::system(("setfacl -m u:nobody:rw,g::-,m::rw '" + f.Path("out.csv") + "'").c_str()),
             0);
         ASSERT_EQ(setxattr(f.Path("out.csv").c_str(), "user.note", "kept", 4, 0), 0);
         expectedAcl = AclOf(f.Path("out.csv"));
         ASSERT_NE(expectedAcl, "");
       },
       {"in.idd", "out.csv"},
       Output::kPipe,
       0,
       "",
       {{"out.csv", kCsv}},
       "",
       [](const TemporaryFolder& f) {
         EXPECT_EQ(AclOf(f.Path("out.csv")), expectedAcl);
         char note[16] = {};
         EXPECT_EQ(getxattr(f.Path("out.csv").c_str(), "user.note", note, sizeof note), 4);
         EXPECT_STREQ(note, "kept");
         struct stat info {};
         ASSERT_EQ(stat(f.Path("out.csv").c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 0777, 0660u);  // the group's bits are the ACL's mask
       }},
      // A file of the first user and a group that the second is not in,
      // which the second may write through the ACL, saved by the second:
      // the new file is the second user's, in the second user's group, and
      // that group gets none of the old group's rights: a third user of
      // that group cannot read it.
      {"AclOfAnotherOwnerAndGroup",
       true,
       [](const TemporaryFolder& f) {
         ASSERT_EQ(chmod(f.Path().c_str(), 0755), 0);
         ASSERT_EQ(mkdir(f.Path("shared").c_str(), 0700), 0);
         ASSERT_EQ(chmod(f.Path("shared").c_str(), 0777), 0);
         WriteFile(f.Path("shared/out.csv"), kOldContent);
         ASSERT_EQ(chown(f.Path("shared/out.csv").c_str(), kFirstUser, kSharedGroup), 0);
         ASSERT_EQ(chmod(f.Path("shared/out.csv").c_str(), 0640), 0);
         ASSERT_EQ(std::system(("setfacl -m u:" + std::to_string(kSecondUser) + ":rw '" +
                                f.Path("shared/out.csv") + "'")
                                   .c_str()),
                   0);
       },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       0,
       "",
       {{"shared/out.csv", kCsv}},
       "",
       [](const TemporaryFolder& f) {
         const std::string saved = f.Path("shared/out.csv");
         struct stat info {};
         ASSERT_EQ(stat(saved.c_str(), &info), 0);
         EXPECT_EQ(info.st_uid, kSecondUser);
         EXPECT_EQ(info.st_gid, kSecondUser);
         const auto opens = [&](uid_t user, gid_t group, int flags) {
           return RunInChild([&] {
             if (!BecomeUser(user, {group})) return std::string("cannot become the user");
             const int fd = open(saved.c_str(), flags | O_CLOEXEC);
             if (fd < 0) return std::string(std::strerror(errno));
             close(fd);
             return std::string("opened");
           });
         };
         EXPECT_EQ(opens(kThirdUser, kSecondUser, O_RDONLY), std::strerror(EACCES));
         EXPECT_EQ(opens(kSecondUser, kSecondUser, O_RDWR), "opened");
       },
       [] {
         if (!BecomeUser(kSecondUser)) _exit(97);
       }},
      // A file of the first user whose group may not read it but everybody
      // else may, saved over by the second user, who cannot keep its group:
      // the old group's members, "others" of the new file, still may not
      // read it, by the permission bits or by an ACL.
      {"GroupShutOutByBits",
       true,
       [](const TemporaryFolder& f) { ShutOutTheGroup(f, ""); },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       0,
       "",
       {{"shared/out.csv", kCsv}},
       "",
       [](const TemporaryFolder& f) { CheckTheGroupShutOut(f, 0600); },
       [] {
         if (!BecomeUser(kSecondUser)) _exit(97);
       }},
      {"GroupShutOutByAcl",
       true,
       [](const TemporaryFolder& f) {
         ShutOutTheGroup(f, "u:" + std::to_string(kSecondUser) + ":rw,g::-,o::r,m::rw");
       },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       0,
       "",
       {{"shared/out.csv", kCsv}},
       "",
       [](const TemporaryFolder& f) { CheckTheGroupShutOut(f, 0660); },
       [] {
         if (!BecomeUser(kSecondUser)) _exit(97);
       }},
      {"NewFileTakesItsFoldersDefaultAcl",
       false,
       [](const TemporaryFolder& f) {
         ASSERT_EQ(mkdir(f.Path("shared").c_str(), 0755), 0);
         ASSERT_EQ(std::system(("setfacl -d -m u:nobody:rw '" + f.Path("shared") + "'").c_str()),
                   0);
         // What a file made with mode 0666 there gets under the same umask.
         const mode_t mask = umask(077);
         const int made = open(f.Path("shared/made").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
         umask(mask);
         ASSERT_GE(made, 0);
         close(made);
         expectedAcl = AclOf(f.Path("shared/made"));
         ASSERT_NE(expectedAcl, "");
         ASSERT_EQ(unlink(f.Path("shared/made").c_str()), 0);
       },
       {"in.idd", "shared/out.csv"},
       Output::kPipe,
       0,
       "",
       {{"shared/out.csv", kCsv}},
       "",
       [](const TemporaryFolder& f) { EXPECT_EQ(AclOf(f.Path("shared/out.csv")), expectedAcl); },
       [] { umask(077); }},
      {"StandardOutputIntoAPipe",
       false,
       nullptr,
       {"in.idd", "/dev/stdout"},
       Output::kPipe,
       0,
       "",
       {},
       kCsv},
      {"StandardOutputOntoAnAppendedFile",
       false,
       [](const TemporaryFolder& f) { WriteFile(f.Path("log"), kOldContent); },
       {"in.idd", "/dev/stdout"},
       Output::kAppendedLog,
       0,
       "",
       {{"log", kOldContent + kCsv}},
       ""},
      {"FifoWithoutReader",
       false,
       [](const TemporaryFolder& f) { ASSERT_EQ(mkfifo(f.Path("f.csv").c_str(), 0600), 0); },
       {"in.idd", "f.csv"},
       Output::kPipe,
       5,
       "Cannot write \"f.csv\": No program is reading from the FIFO",
       {},
       "",
       [](const TemporaryFolder& f) {
         struct stat info {};
         ASSERT_EQ(lstat(f.Path("f.csv").c_str(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
       }},
      {"Socket",
       false,
       [](const TemporaryFolder& f) {
         const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         ASSERT_GE(server, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = f.Path("s.csv");
         ASSERT_LT(path.size(), sizeof address.sun_path);
         path.copy(address.sun_path, path.size());
         ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         close(server);
       },
       {"in.idd", "s.csv"},
       Output::kPipe,
       5,
       "Cannot write \"s.csv\": A socket cannot be opened as a file",
       {},
       ""},
      {"Folder",
       false,
       [](const TemporaryFolder& f) { ASSERT_EQ(mkdir(f.Path("out.csv").c_str(), 0755), 0); },
       {"in.idd", "out.csv"},
       Output::kPipe,
       5,
       "Cannot write \"out.csv\": File access denied",
       {},
       ""},
      {"TheInputItself",
       false,
       nullptr,
       {"in.idd", "in.idd"},
       Output::kPipe,
       5,
       same("in.idd"),
       {},
       ""},
      {"TheInputSpelledAnotherWay",
       false,
       [](const TemporaryFolder& f) { ASSERT_EQ(mkdir(f.Path("sub").c_str(), 0755), 0); },
       {"in.idd", "./sub/../in.idd"},
       Output::kPipe,
       5,
       same("./sub/../in.idd"),
       {},
       ""},
      {"TheInputThroughALink",
       false,
       [](const TemporaryFolder& f) {
         ASSERT_EQ(symlink("in.idd", f.Path("link.idd").c_str()), 0);
       },
       {"in.idd", "link.idd"},
       Output::kPipe,
       5,
       same("link.idd"),
       {},
       ""},
      {"SetuidFileOfAnotherOwner",
       true,
       [](const TemporaryFolder& f) {
         WriteFile(f.Path("out.csv"), kOldContent);
         ASSERT_EQ(chown(f.Path("out.csv").c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(chmod(f.Path("out.csv").c_str(), 06777), 0);
       },
       {"in.idd", "out.csv"},
       Output::kPipe,
       0,
       "",
       {{"out.csv", kCsv}},
       "",
       [](const TemporaryFolder& f) {
         struct stat info {};
         ASSERT_EQ(lstat(f.Path("out.csv").c_str(), &info), 0);
         EXPECT_EQ(info.st_uid, kNobody);
         EXPECT_EQ(info.st_gid, kNobody);
         EXPECT_EQ(info.st_mode & 07777, 0777u);
       }},
      {"FileSizeLimit",
       false,
       [](const TemporaryFolder& f) { WriteFile(f.Path("out.csv"), kOldContent); },
       {"in.idd", "out.csv"},
       Output::kPipe,
       5,
       "Cannot write \"out.csv\": Disk full",
       {{"out.csv", kOldContent}},
       "",
       nullptr,
       [] {
         const rlimit limit{100, 100};  // as `ulimit -f`, in bytes
         signal(SIGXFSZ, SIG_DFL);
         setrlimit(RLIMIT_FSIZE, &limit);
       }},
      {"NameWithControlCharacters",
       false,
       nullptr,
       {"in.idd", "no\nsuch\x1B[31m/out.csv"},
       Output::kPipe,
       5,
       "Cannot write \"no\\nsuch\\x1B[31m/out.csv\": Path not found",
       {},
       ""},
  };
}

class SaveTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SaveTargetTest, WritesOrRefusesAndKeepsEveryFile) {
  const TargetCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to act as nobody";
  const TemporaryFolder folder;
  const std::string input = ReadFile(kExamples + "/providers.idd");
  WriteFile(folder.Path("in.idd"), input);
  if (c.setUp) c.setUp(folder);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::vector<std::string> before = folder.Names();

  std::string standardOutput;
  const ProgramRun run = RunProgram(folder, c.args, c.output, standardOutput, c.inChild);

  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.standardError, c.message.empty() ? "" : "tablora-export: " + c.message + "\n");
  EXPECT_EQ(standardOutput, c.standardOutput);
  EXPECT_EQ(ReadFile(folder.Path("in.idd")), input);
  // No file made or left behind, not even a hidden one.
  std::vector<std::string> after = folder.Names();
  EXPECT_EQ(after, before);
  for (const auto& [name, content] : c.files) {
    if (content.empty()) {
      EXPECT_FALSE(Exists(folder.Path(name))) << name;
    } else {
      EXPECT_EQ(ReadFile(folder.Path(name)), content) << name;
    }
  }
  if (c.check) c.check(folder);
}

INSTANTIATE_TEST_SUITE_P(Tool, SaveTargetTest, ::testing::ValuesIn(TargetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tablora::test
