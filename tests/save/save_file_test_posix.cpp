// The save on POSIX systems as a format sees it: what it does to the old
// file before it replaces it, content written by name where /proc cannot
// name a file, a write that the system only claims to have made, and a
// failure of every single call on the way.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "file_identity.h"
#include "file_ops_support_posix.h"
#include "save_test_support.h"
#include "tablora/save_file.h"
#include "temporary_folder.h"

namespace tablora::test {
namespace {

constexpr char kOld[] = "old content\n";

std::string AclOf(const std::string& path) {
  char value[1024];
  const ssize_t length = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  return length < 0 ? "" : std::string(value, static_cast<std::size_t>(length));
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The check that the old file may be replaced opens nothing of it for
// writing and changes none of its times: a watcher sees no write, and a
// hard link to the old file keeps its times. It is read, to be compared
// with the bytes that the source's were, only when its size is theirs.
TEST(PosixSaveFile, TheOldFileIsNeitherOpenedForWritingNorTouched) {
  const std::string sameSize = "the source!\n";
  const std::string otherSize = "the source, longer\n";
  ASSERT_EQ(sameSize.size(), std::string(kOld).size());
  const struct {
    const char* name;
    const std::string* source;  // the bytes read, if any
    bool read;                  // whether the old file may be read
  } cases[] = {
      {"NoSource", nullptr, false},
      {"ASourceOfAnotherSize", &otherSize, false},
      {"ASourceOfTheSameSize", &sameSize, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryFolder folder;
    const std::string target = folder.Path("out.txt");
    WriteFile(target, kOld);
    ASSERT_EQ(link(target.c_str(), folder.Path("kept").c_str()), 0);
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), past, 0), 0);

    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(
        inotify_add_watch(watcher, target.c_str(),
                          IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE),
        0);
    SaveFileOptions options;
    if (c.source) {
      options.source = SourceFile{"in.idd", std::nullopt, BytesOf(*c.source), {}};
    }
    {
      SaveFile save(target, options);
      save.Write("new content\n");
      save.Commit();
    }
    EXPECT_EQ(ReadFile(target), "new content\n");

    alignas(inotify_event) char events[4096];
    std::uint32_t seen = 0;
    for (ssize_t length; (length = read(watcher, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        seen |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(watcher);
    EXPECT_EQ(seen & (IN_MODIFY | IN_CLOSE_WRITE), 0u) << "the old file was opened for writing";
    if (c.read)
      EXPECT_NE(seen & IN_ACCESS, 0u) << "the old file was not read";
    else
      EXPECT_EQ(seen, 0u) << "the old file was opened";
    struct stat kept {};
    ASSERT_EQ(stat(folder.Path("kept").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_atim.tv_sec, past[0].tv_sec);
    EXPECT_EQ(kept.st_mtim.tv_sec, past[1].tv_sec);
    EXPECT_EQ(ReadFile(folder.Path("kept")), kOld);
  }
}

// A system without /proc.
class NoProcOps : public ForwardingFileOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
    if (std::string(path).starts_with("/proc/")) {
      errno = ENOENT;
      return -1;
    }
    return ForwardingFileOps::Openat(dirFd, path, flags, mode);
  }
};

// Points TMPDIR at a folder of the test's while it lives: nothing of a
// save may land there.
class TmpdirOfTheTest {
 public:
  TmpdirOfTheTest() {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", folder_.Path().c_str(), 1);
  }
  TmpdirOfTheTest(const TmpdirOfTheTest&) = delete;
  TmpdirOfTheTest& operator=(const TmpdirOfTheTest&) = delete;
  ~TmpdirOfTheTest() {
    if (old_)
      setenv("TMPDIR", old_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::vector<std::string> Names() const { return folder_.Names(); }

 private:
  TemporaryFolder folder_;
  std::optional<std::string> old_;
};

// A stream's content held until the commit (for a format that goes back
// over it) is written through then, appended where the descriptor appends;
// one that fails is never written. Content that streams as it comes cannot
// be gone over.
TEST(PosixSaveFile, HeldStreamContentGoesThroughAtTheCommit) {
  const TemporaryFolder folder;  // before TMPDIR points elsewhere
  const TmpdirOfTheTest tmpdir;
  WriteFile(folder.Path("log"), kOld);
  const int fd = open(folder.Path("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  SaveFileOptions held;
  held.holdStreamContent = true;
  {
    SaveFile save(fd, "-", held);
    WriteGoingOver(save, "one\n");
    EXPECT_EQ(ReadFile(folder.Path("log")), kOld);
    save.Commit();
  }
  {
    SaveFile save(fd, "-", held);
    WriteGoingOver(save, "never committed\n");
  }
  {
    SaveFile save(fd, "-", {});
    save.Write("two\n");
    char byte = 0;
    EXPECT_THROW(save.WriteAt(0, "T", 1), std::logic_error);
    EXPECT_THROW(save.ReadAt(0, &byte, 1), std::logic_error);
    save.Commit();
  }
  close(fd);
  EXPECT_EQ(ReadFile(folder.Path("log")), std::string(kOld) + "one\ntwo\n");
  EXPECT_EQ(tmpdir.Names(), std::vector<std::string>{});
}

// While the table was written, another program renamed the source over the
// target: the check immediately before the rename refuses it, by the
// source's identity or, where none was told, by its bytes, and the source
// stays whole under its new name.
TEST(PosixSaveFile, TheSourceMovedOverTheTargetMeanwhileIsRefused) {
  for (const bool identified : {true, false}) {
    SCOPED_TRACE(identified ? "by its identity" : "by its bytes");
    const TemporaryFolder folder;
    WriteFile(folder.Path("in.idd"), kOld);
    WriteFile(folder.Path("out.csv"), "old output");
    struct SwappingOps : ForwardingFileOps {
      explicit SwappingOps(const TemporaryFolder& f) : folder(f) {}
      // Giving the temporary file its access is the step before the check.
      int Fchmod(int fd, mode_t mode) override {
        if (!swapped) {
          swapped = true;
          EXPECT_EQ(rename(folder.Path("in.idd").c_str(), folder.Path("out.csv").c_str()), 0);
        }
        return ForwardingFileOps::Fchmod(fd, mode);
      }
      const TemporaryFolder& folder;
      bool swapped = false;
    } ops(folder);
    const std::string read = kOld;
    SaveFileOptions options;
    options.source = SourceFile{folder.Path("in.idd"), std::nullopt, {}, {}};
    if (identified)
      options.source->identity = IdentityOfPath(folder.Path("in.idd"));
    else
      options.source->content = BytesOf(read);
    try {
      SaveFile save(folder.Path("out.csv"), options, ops);
      save.Write("the table");
      save.Commit();
      ADD_FAILURE() << "the source was replaced";
    } catch (const ESameFileError&) {
    }
    EXPECT_TRUE(ops.swapped);
    EXPECT_EQ(ReadFile(folder.Path("out.csv")), kOld);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});
  }
}

// A target of the source's size that cannot be read may be the source:
// it is refused, with the reason.
TEST(PosixSaveFile, ATargetOfTheSourcesSizeThatCannotBeReadIsRefused) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("out.csv"), kOld);
  struct Unreadable : ForwardingFileOps {
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
      if ((flags & O_ACCMODE) == O_RDONLY && (flags & (O_PATH | O_DIRECTORY)) == 0 &&
          std::string(path).starts_with("/proc/self/fd/")) {
        errno = EACCES;
        return -1;
      }
      return ForwardingFileOps::Openat(dirFd, path, flags, mode);
    }
  } ops;
  const std::string read = "same  size\n\n";
  ASSERT_EQ(read.size(), std::string(kOld).size());
  SaveFileOptions options;
  options.source = SourceFile{"in.idd", std::nullopt, BytesOf(read), {}};
  try {
    SaveFile save(folder.Path("out.csv"), options, ops);
    ADD_FAILURE() << "the target was taken";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), "Cannot tell whether it is the input file: File access denied");
  }
  EXPECT_EQ(ReadFile(folder.Path("out.csv")), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.csv"});
}

// The old file's access is read from it when the new file takes it, not
// when the save starts: a change made while the table is written (here
// while it is flushed) is kept, never undone.
TEST(PosixSaveFile, AccessChangedDuringTheSaveIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the old file to nobody";
  const struct {
    const char* name;
    std::function<void(const std::string&)> change;
    mode_t mode;
    uid_t owner;
  } cases[] = {
      {"Chmod600", [](const std::string& path) { EXPECT_EQ(chmod(path.c_str(), 0600), 0); }, 0600,
       0},
      {"ChownToNobody",
       [](const std::string& path) { EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0); }, 0644,
       kNobody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryFolder folder;
    const std::string target = folder.Path("out.txt");
    WriteFile(target, kOld);
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    struct ChangingOps : ForwardingFileOps {
      int Fsync(int fd) override {
        if (change) std::exchange(change, nullptr)();
        return ForwardingFileOps::Fsync(fd);
      }
      std::function<void()> change;
    } ops;
    ops.change = [&] { c.change(target); };
    EXPECT_EQ(SaveError(target, "new", false, ops), "");
    EXPECT_EQ(ops.change, nullptr) << "the save made no flush";
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(ReadFile(target), "new");
  }
}

// A rename that fails leaves the temporary file private again before it is
// removed: it had the old file's permission bits for the rename.
TEST(PosixSaveFile, AFailedRenameMakesTheTemporaryFilePrivateFirst) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("out.txt"), kOld);
  ASSERT_EQ(chmod(folder.Path("out.txt").c_str(), 0644), 0);
  struct FailingRename : ForwardingFileOps {
    int Renameat(int fromDirFd, const char* from, int, const char*) override {
      struct stat info {};
      EXPECT_EQ(fstatat(fromDirFd, from, &info, AT_SYMLINK_NOFOLLOW), 0);
      modeAtRename = info.st_mode & 07777;
      errno = EXDEV;
      return -1;
    }
    int Unlinkat(int dirFd, const char* path, int flags) override {
      struct stat info {};
      EXPECT_EQ(fstatat(dirFd, path, &info, AT_SYMLINK_NOFOLLOW), 0);
      modeAtRemoval = info.st_mode & 07777;
      return ForwardingFileOps::Unlinkat(dirFd, path, flags);
    }
    mode_t modeAtRename = 0, modeAtRemoval = 0;
  } ops;
  EXPECT_EQ(SaveError(folder.Path("out.txt"), "new", false, ops),
            "I/O error 18 (Invalid cross-device link)");
  EXPECT_EQ(ops.modeAtRename, 0644u);
  EXPECT_EQ(ops.modeAtRemoval, 0600u);
  EXPECT_EQ(ReadFile(folder.Path("out.txt")), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

// Another member of a group-writable folder swaps a link to one of the
// saver's files under the hidden name and makes the rename fail: the file
// that made private again is the temporary file itself, never the one the
// link leads to.
TEST(PosixSaveFile, AFailedRenameNeverChangesWhatALinkSwappedInLeadsTo) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("out.txt"), kOld);
  WriteFile(folder.Path("mine.conf"), kOld);
  ASSERT_EQ(chmod(folder.Path("out.txt").c_str(), 0644), 0);
  ASSERT_EQ(chmod(folder.Path("mine.conf").c_str(), 0644), 0);
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    struct SwappingRename : ForwardingFileOps {
      int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        if (named && IsUnnamedFile(flags)) {
          errno = EOPNOTSUPP;
          return -1;
        }
        return ForwardingFileOps::Openat(dirFd, path, flags, mode);
      }
      int Renameat(int fromDirFd, const char* from, int, const char*) override {
        EXPECT_EQ(unlinkat(fromDirFd, from, 0), 0);
        EXPECT_EQ(symlinkat(victim.c_str(), fromDirFd, from), 0);
        errno = EXDEV;
        return -1;
      }
      bool named = false;
      std::string victim;
    } ops;
    ops.named = named;
    ops.victim = folder.Path("mine.conf");
    EXPECT_EQ(SaveError(folder.Path("out.txt"), "new", false, ops),
              "I/O error 18 (Invalid cross-device link)");
    EXPECT_EQ(ModeOf(folder.Path("mine.conf")), 0644u);
    EXPECT_EQ(ReadFile(folder.Path("out.txt")), kOld);
  }
}

// A system that cannot link an unnamed file in (no /proc, and a kernel
// older than 6.10 that wants a capability for linkat with AT_EMPTY_PATH):
// the file is copied to a named one, which takes the target's place.
TEST(PosixSaveFile, AnUnnamedFileThatCannotBeLinkedIsCopied) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("old.txt"), kOld);
  ASSERT_EQ(chmod(folder.Path("old.txt").c_str(), 0640), 0);
  struct NoLinking : ForwardingFileOps {
    int Linkat(int, const char*, int, const char*, int) override {
      errno = ENOENT;
      return -1;
    }
  } ops;
  for (const char* name : {"old.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SaveError(folder.Path(name), "copied", false, ops), "");
    EXPECT_EQ(ReadFile(folder.Path(name)), "copied");
  }
  struct stat info {};
  ASSERT_EQ(stat(folder.Path("old.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.txt", "old.txt"}));
}

// A new target is linked in under its own name: SIGKILL right after that
// leaves the whole file and nothing else, never a hidden name.
TEST(PosixSaveFile, ANewTargetGetsItsNameAtOnce) {
  const TemporaryFolder folder;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct KilledAfterLinking : ForwardingFileOps {
      int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) override {
        const int result = ForwardingFileOps::Linkat(fromDirFd, from, toDirFd, to, flags);
        kill(getpid(), SIGKILL);
        return result;
      }
    } ops;
    SaveError(folder.Path("new.txt"), "whole", false, ops);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"new.txt"});
  EXPECT_EQ(ReadFile(folder.Path("new.txt")), "whole");
}

// Files that a save names while it writes them: no unnamed temporary file
// and no /proc, so that the temporary file has a name that a signal must
// remove.
class NamedFilesOnlyOps : public NoProcOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
    if (IsUnnamedFile(flags)) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return NoProcOps::Openat(dirFd, path, flags, mode);
  }
};

// Runs body in a child process that then raises SIGTERM, and checks that the
// child ends by that signal, as it would without any save.
void RunUntilTerminated(const std::function<void()>& body) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    body();
    kill(getpid(), SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended normally";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// Two saves alive at once, or one that ended while another lived, and then
// a signal that ends the program: what each of them named is removed,
// whichever came first, and the program ends by that signal as it would
// have without them.
TEST(PosixSaveFile, TwoSavesAliveAtOnceLeaveNothingOnASignal) {
  enum class Second { kAlive, kAbandoned, kCommitted };
  const struct {
    const char* name;
    bool goingOver;
    Second second;
  } cases[] = {
      {"BothWriting", false, Second::kAlive},
      {"TheSecondAbandoned", false, Second::kAbandoned},
      {"TheSecondCommitted", false, Second::kCommitted},
      {"BothGoingOver", true, Second::kAlive},
      {"GoingOverTheSecondCommitted", true, Second::kCommitted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryFolder folder;  // before TMPDIR points elsewhere
    const TmpdirOfTheTest tmpdir;
    WriteFile(folder.Path("a.txt"), kOld);
    WriteFile(folder.Path("b.txt"), kOld);
    RunUntilTerminated([&] {
      NamedFilesOnlyOps ops;
      const auto start = [&](SaveFile& save, const char* text) {
        if (c.goingOver)
          WriteGoingOver(save, text);
        else
          save.Write(text);
      };
      SaveFile first(folder.Path("a.txt"), {}, ops);
      start(first, "first");
      std::optional<SaveFile> second;
      second.emplace(folder.Path("b.txt"), SaveFileOptions{}, ops);
      start(*second, "second");
      if (c.second == Second::kAlive) return;  // the signal comes now
      if (c.second == Second::kCommitted) second->Commit();
      second.reset();  // ended, while the first lives on
    });
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(ReadFile(folder.Path("a.txt")), kOld);
    EXPECT_EQ(ReadFile(folder.Path("b.txt")), c.second == Second::kCommitted ? "second" : kOld);
    EXPECT_EQ(tmpdir.Names(), std::vector<std::string>{});
  }
}

// Steps of a save through which a signal sent to the process, at the very
// moment each returns, is taken by another thread of the program: while
// the save makes a name, its own thread holds signals back.
class SignalAtStepOps : public NamedFilesOnlyOps {
 public:
  SignalAtStepOps(int signalAt, bool named) : signalAt_(signalAt), named_(named) {}
  int Steps() const { return steps_; }

  int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
    const int result = named_ ? NamedFilesOnlyOps::Openat(dirFd, path, flags, mode)
                              : ForwardingFileOps::Openat(dirFd, path, flags, mode);
    return Step(result);
  }
  int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) override {
    return Step(ForwardingFileOps::Linkat(fromDirFd, from, toDirFd, to, flags));
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return Step(ForwardingFileOps::Write(fd, data, size));
  }
  int Fsync(int fd) override { return Step(ForwardingFileOps::Fsync(fd)); }
  int Fchmod(int fd, mode_t mode) override { return Step(ForwardingFileOps::Fchmod(fd, mode)); }
  int Close(int fd) override { return Step(ForwardingFileOps::Close(fd)); }
  int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
    return Step(ForwardingFileOps::Renameat(fromDirFd, from, toDirFd, to));
  }
  int Unlinkat(int dirFd, const char* path, int flags) override {
    return Step(ForwardingFileOps::Unlinkat(dirFd, path, flags));
  }

 private:
  template <typename Result>
  Result Step(Result result) {
    const int savedErrno = errno;
    if (++steps_ == signalAt_) {
      kill(getpid(), SIGTERM);
      // Held back here, it goes to another thread: this one gives it the
      // time to get there first, as a busy machine would.
      sigset_t held;
      pthread_sigmask(SIG_BLOCK, nullptr, &held);
      const struct timespec pause { 0, 50 * 1000 * 1000 };
      if (sigismember(&held, SIGTERM) == 1) nanosleep(&pause, nullptr);
    }
    errno = savedErrno;
    return result;
  }

  const int signalAt_;
  const bool named_;
  int steps_ = 0;
};

// SIGTERM sent to a program with other threads (as the Qt window is) at
// each step of a save, whichever thread takes it: the program ends by it,
// and leaves the old file or the whole new one, never a hidden name.
TEST(PosixSaveFile, ASignalToAProgramWithThreadsLeavesNothingAtAnyStep) {
  for (const bool named : {true, false}) {
    for (const bool exists : {true, false}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (exists ? ", existing" : ", new"));
      const TemporaryFolder folder;
      const std::string target = folder.Path("out.txt");
      const auto reset = [&] {
        std::remove(target.c_str());
        if (exists) WriteFile(target, kOld);
      };
      reset();
      SignalAtStepOps counting(0, named);
      ASSERT_EQ(SaveError(target, "new", false, counting), "");
      ASSERT_GT(counting.Steps(), 5);
      for (int signalAt = 1; signalAt <= counting.Steps(); ++signalAt) {
        SCOPED_TRACE("signal at step " + std::to_string(signalAt));
        reset();
        RunUntilTerminated([&] {
          std::thread([] {
            for (;;) pause();
          }).detach();
          SignalAtStepOps ops(signalAt, named);
          SaveError(target, "new", false, ops);
          // The signal is on its way to another thread; should it be lost,
          // SIGALRM ends the child instead.
          alarm(60);
          for (;;) pause();
        });
        const std::vector<std::string> names = folder.Names();
        if (names.empty()) {
          EXPECT_FALSE(exists) << "the old file is gone";
        } else {
          EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
          const std::string content = ReadFile(target);
          EXPECT_TRUE(content == "new" || (exists && content == kOld)) << content;
        }
      }
    }
  }
}

// A host program's own handler of a signal that would end it stays its
// handler through a save, and the signal does not touch the save: the
// handler runs, the save goes on and commits.
TEST(PosixSaveFile, AHostsOwnHandlerKeepsWorkingThroughASave) {
  const TemporaryFolder folder;
  const std::string target = folder.Path("out.txt");
  WriteFile(target, kOld);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static volatile sig_atomic_t handled = 0;
    struct sigaction host {};
    host.sa_handler = [](int) { handled = handled + 1; };
    sigemptyset(&host.sa_mask);
    sigaction(SIGUSR1, &host, nullptr);
    struct SignalWhileWriting : NamedFilesOnlyOps {
      ssize_t Write(int fd, const void* data, std::size_t size) override {
        struct sigaction during {};
        sigaction(SIGUSR1, nullptr, &during);
        handlerKept = handlerKept && during.sa_handler == hostHandler;
        kill(getpid(), SIGUSR1);
        return NamedFilesOnlyOps::Write(fd, data, size);
      }
      void (*hostHandler)(int) = nullptr;
      bool handlerKept = true;
    } ops;
    ops.hostHandler = host.sa_handler;
    const bool saved = SaveError(target, "new", false, ops).empty();
    const int handledDuring = handled;
    kill(getpid(), SIGUSR1);
    const bool handledAfter = handled == handledDuring + 1;
    _exit(saved ? (ops.handlerKept && handledDuring >= 1 && handledAfter ? 0 : 2) : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save failed; 2: the host's handler was replaced";
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

// Two saves into FIFOs that end in the other order than they began: the
// reader of the one still writing goes away, and its save fails with
// "Broken pipe" instead of the program ending.
TEST(PosixSaveFile, StreamSavesEndingOutOfOrderStillSeeABrokenPipe) {
  const TemporaryFolder folder;
  ASSERT_EQ(mkfifo(folder.Path("first").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(folder.Path("second").c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int firstReader = open(folder.Path("first").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int secondReader = open(folder.Path("second").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (firstReader < 0 || secondReader < 0) _exit(3);
    std::optional<SaveFile> older;
    older.emplace(folder.Path("first"));
    SaveFile newer(folder.Path("second"));
    older->Write("first");
    older->Commit();
    older.reset();  // the first one ends while the second writes on
    close(secondReader);
    try {
      newer.Write("second");
      newer.Commit();
    } catch (const EInOutError& error) {
      _exit(std::string(error.what()).find("Broken pipe") != std::string::npos ? 0 : 1);
    }
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another error; 2: no error";
}

// Where the old file's ACL cannot be given to the new one, or cannot even
// be read (no /proc), the group gets no more than the ACL's owning-group
// entry: never the mask, which a group-mate would then get.
TEST(PosixSaveFile, AnAclThatCannotBeKeptNeverWidensTheGroup) {
  const TemporaryFolder folder;
  const std::string target = folder.Path("out.txt");
  struct NoAcls : ForwardingFileOps {
    int AclSetFd(int, acl_t) override {
      errno = EOPNOTSUPP;
      return -1;
    }
  } noAcls;
  struct NoProc : ForwardingFileOps {
    acl_t AclGetFile(const char* path, acl_type_t type) override {
      if (std::string(path).starts_with("/proc/")) {
        errno = ENOENT;
        return nullptr;
      }
      return ForwardingFileOps::AclGetFile(path, type);
    }
  } noProc;
  const struct {
    const char* name;
    FileOps& ops;
    const char* acl;  // setfacl's entries for the old file, mode 0640 first
    mode_t mode;      // of the new file
  } cases[] = {
      {"AclNotKept", noAcls, "u:nobody:rw,g::r,m::rw", 0640},
      {"AclUnreadable", noProc, "u:nobody:rw,g::r,m::rw", 0600},
      {"NoAclUnreadable", noProc, "", 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(target, kOld);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    if (*c.acl != '\0') {
      ASSERT_EQ(std::system(("setfacl -m " + std::string(c.acl) + " '" + target + "'").c_str()), 0);
    }
    EXPECT_EQ(SaveError(target, "new", false, c.ops), "");
    EXPECT_EQ(ModeOf(target), c.mode);
    EXPECT_EQ(AclOf(target), "");
    std::remove(target.c_str());
  }
}

// Removes user.gone from the old file once it has been listed.
struct VanishingAttributeOps : ForwardingFileOps {
  int AttrCopyFd(const char* fromPath, int fromFd, const char* toPath, int toFd,
                 int (*check)(const char*, error_context*), error_context* context) override {
    source = fromFd;
    realCheck = check;
    return ForwardingFileOps::AttrCopyFd(fromPath, fromFd, toPath, toFd, &RemoveThenCheck, context);
  }
  static int RemoveThenCheck(const char* name, error_context* context) {
    if (std::string(name) == "user.gone") {
      EXPECT_EQ(fremovexattr(source, name), 0);
    }
    return realCheck(name, context);
  }
  static inline int source = -1;
  static inline int (*realCheck)(const char*, error_context*) = nullptr;
};

// The old file's user extended attributes go to the new file, and those of
// no other namespace; one that goes while they are copied fails nothing, and
// where they cannot be copied the save fails and the old file stays.
TEST(PosixSaveFile, UserAttributesAreKeptOrTheSaveFails) {
  const TemporaryFolder folder;
  const std::string target = folder.Path("out.txt");
  VanishingAttributeOps vanishing;
  struct NoCopy : ForwardingFileOps {
    int AttrCopyFd(const char*, int, const char*, int, int (*)(const char*, error_context*),
                   error_context*) override {
      errno = EIO;
      return -1;
    }
  } noCopy;
  ForwardingFileOps system;
  const struct {
    const char* name;
    FileOps& ops;
    bool saved;
  } cases[] = {
      {"Copied", system, true},
      {"OneGoesMeanwhile", vanishing, true},
      {"NotCopied", noCopy, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(target, kOld);
    ASSERT_EQ(setxattr(target.c_str(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(setxattr(target.c_str(), "user.gone", "x", 1, 0), 0);
    // Only a privileged process may set one of the trusted namespace.
    const bool trusted = setxattr(target.c_str(), "trusted.note", "not kept", 8, 0) == 0;
    const std::string error = SaveError(target, "new", false, c.ops);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
    char value[16] = {};
    if (c.saved) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(ReadFile(target), "new");
      EXPECT_EQ(getxattr(target.c_str(), "user.note", value, sizeof value), 4);
      EXPECT_STREQ(value, "kept");
      if (trusted) {
        EXPECT_EQ(getxattr(target.c_str(), "trusted.note", value, sizeof value), -1);
      }
    } else {
      EXPECT_NE(error, "");
      EXPECT_EQ(ReadFile(target), kOld);
    }
    std::remove(target.c_str());
  }
}

// While it is written the temporary file is its owner's alone, even where
// the folder's default ACL would give it to others.
TEST(PosixSaveFile, TheTemporaryFileIsPrivateUnderADefaultAcl) {
  const TemporaryFolder folder;
  ASSERT_EQ(std::system(("setfacl -d -m u:nobody:rw,g::rw,o::rw '" + folder.Path() + "'").c_str()),
            0);
  struct Watching : ForwardingFileOps {
    ssize_t Write(int fd, const void* data, std::size_t size) override {
      if (!watched) {
        watched = true;
        struct stat info {};
        EXPECT_EQ(fstat(fd, &info), 0);
        mode = info.st_mode & 07777;
        char value[256];
        aclLength = fgetxattr(fd, "system.posix_acl_access", value, sizeof value);
      }
      return ForwardingFileOps::Write(fd, data, size);
    }
    bool watched = false;
    mode_t mode = 0;
    ssize_t aclLength = 0;
  } ops;
  EXPECT_EQ(SaveError(folder.Path("out.txt"), "new", false, ops), "");
  EXPECT_EQ(ops.mode, 0600u);
  EXPECT_EQ(ops.aclLength, -1) << "the temporary file had an ACL";
  EXPECT_NE(AclOf(folder.Path("out.txt")), "") << "the new file has the folder's";
}

// Where the file system makes no unnamed file, a new file gets what any
// new file gets in its folder, the folder's default ACL included, and is
// private while it is written all the same.
TEST(PosixSaveFile, ANewFileGetsTheFoldersDefaultAclWithoutUnnamedFiles) {
  const TemporaryFolder folder;
  ASSERT_EQ(std::system(("setfacl -d -m u:nobody:rw,g::r,o::- '" + folder.Path() + "'").c_str()),
            0);
  const int made = open(folder.Path("made").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(made, 0);
  close(made);
  const std::string expectedAcl = AclOf(folder.Path("made"));
  const mode_t expectedMode = ModeOf(folder.Path("made"));
  ASSERT_NE(expectedAcl, "");
  ASSERT_EQ(unlink(folder.Path("made").c_str()), 0);
  struct Watching : NoUnnamedFilesOps {
    ssize_t Write(int fd, const void* data, std::size_t size) override {
      struct stat info {};
      EXPECT_EQ(fstat(fd, &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u) << "written while others may read it";
      char value[256];
      EXPECT_EQ(fgetxattr(fd, "system.posix_acl_access", value, sizeof value), -1)
          << "written with an ACL";
      return NoUnnamedFilesOps::Write(fd, data, size);
    }
  } ops;
  EXPECT_EQ(SaveError(folder.Path("out.txt"), "new", false, ops), "");
  EXPECT_EQ(AclOf(folder.Path("out.txt")), expectedAcl);
  EXPECT_EQ(ModeOf(folder.Path("out.txt")), expectedMode);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

// Every call of a save whose content is gone over (written over and read
// back, as a zip's is) fails in turn: the old file stays, and nothing is
// left in the target's folder or in TMPDIR.
struct GoingOverFault {
  const char* name;
  bool exists;
  Temporary temporary;
};
void PrintTo(const GoingOverFault& fault, std::ostream* out) { *out << fault.name; }

class GoingOverFaultTest : public ::testing::TestWithParam<GoingOverFault> {};

TEST_P(GoingOverFaultTest, EveryFailureKeepsTheOldState) {
  const TemporaryFolder folder;  // before TMPDIR points elsewhere
  const TmpdirOfTheTest tmpdir;
  const std::string target = folder.Path("out.txt");
  const auto reset = [&] {
    if (GetParam().exists)
      WriteFile(target, kOld);
    else
      std::remove(target.c_str());
  };
  reset();
  const std::vector<std::string> names = folder.Names();
  int failures = 0;
  for (int failAt = 1;; ++failAt) {
    ASSERT_LT(failAt, 200) << "the save never ends";
    SCOPED_TRACE("call " + std::to_string(failAt) + " fails");
    FaultyFileOps ops(failAt, GetParam().temporary);
    const std::string error = SaveError(target, "gone over", true, ops);
    if (!ops.Injected() || ops.InjectedIntoIgnorable()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(ReadFile(target), "gone over");
      reset();
    } else {
      ++failures;
      EXPECT_NE(error, "");
      if (GetParam().exists) {
        EXPECT_EQ(ReadFile(target), kOld);
      }
    }
    EXPECT_EQ(folder.Names(), names);
    EXPECT_EQ(tmpdir.Names(), std::vector<std::string>{});
    if (!ops.Injected()) break;
  }
  EXPECT_GE(failures, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Save, GoingOverFaultTest,
    ::testing::Values(GoingOverFault{"ExistingFile", true, Temporary::kUnnamed},
                      GoingOverFault{"NewFile", false, Temporary::kUnnamed},
                      GoingOverFault{"ExistingFileNamedTemporary", true, Temporary::kNamed},
                      GoingOverFault{"NewFileNamedTemporary", false, Temporary::kNamed}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tablora::test
