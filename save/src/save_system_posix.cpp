// Saving on POSIX systems: the primitives of save_system.h, through the
// system calls of FileOps. The target is found by walking its path
// (target_path_posix.cpp); what the content goes to is a private file
// (private_file_posix.cpp), which takes the target's access
// (access_posix.cpp) and is removed first by a signal
// (interruption_posix.cpp).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "access_posix.h"
#include "descriptors_posix.h"
#include "interruption_posix.h"
#include "private_file_posix.h"
#include "save_system.h"
#include "tablora/file_ops.h"
#include "tablora/save_file.h"
#include "target_path_posix.h"

namespace tablora {
namespace {

class PosixSaveSystem final : public SaveSystem {
 public:
  PosixSaveSystem(FileOps& ops, int streamTimeoutMs)
      : ops_(ops), streamTimeoutMs_(streamTimeoutMs) {}

  Target Find(const std::string& fileName) override {
    target_ = FindTarget(ops_, fileName);
    if (target_.descriptor) return UseDescriptor(*target_.descriptor);
    if (!target_.exists) return Target::kNew;
    return S_ISREG(target_.info.st_mode) ? Target::kFile : Target::kStream;
  }

  // A standard descriptor that was closed when the program started holds
  // /dev/null now (OpenStandardDescriptors): what went there would be lost.
  Target UseDescriptor(int fd) override {
    if (StandardDescriptorWasClosed(fd)) {
      static constexpr const char* kNames[] = {"standard input", "standard output",
                                               "standard error"};
      throw EStandaloneError(InOutErrc::kClosed, std::string(kNames[fd]) + " is closed");
    }
    target_.descriptor = fd;
    target_.exists = true;
    target_.info = StatOrFail(ops_, fd);
    sink_ = fd;
    return Target::kDescriptor;
  }

  std::optional<FileIdentity> IdentityNow() override {
    if (sink_ >= 0 && !temporary_) return IdentityOf(StatOrFail(ops_, sink_));
    return Identity(TargetFolderFd(), target_.name.c_str(), O_NOFOLLOW);
  }

  std::optional<FileIdentity> IdentityOfPath(const std::string& path) override {
    return Identity(AT_FDCWD, path.c_str(), 0);
  }

  // Names are compared by identity and content alone.
  bool SameFinalPath(const std::string&) override { return false; }

  // The target as it is now: what is open, or what its name names in the
  // folder found, a link not followed. Its size is looked at without
  // opening it (a watcher sees nothing); only a regular file of content's
  // size is opened to be read, without changing its access time where the
  // process may ask that.
  bool TargetHolds(std::span<const std::uint8_t> content) override {
    if (content.empty()) return false;
    std::optional<Descriptor> named;
    int fd = sink_;
    if (sink_ < 0 || temporary_) {
      named = LookAt(TargetFolderFd(), target_.name.c_str(), O_NOFOLLOW);
      if (!named) return false;
      fd = named->Get();
    }
    const struct stat info = StatOrFail(ops_, fd);
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != content.size())
      return false;
    const Descriptor reopened = OpenToCompare(fd, info);
    const int file = reopened.IsOpen() ? reopened.Get() : fd;
    off_t at = 0;
    return ReadsAs(content, [&](std::uint8_t* into, std::size_t room) -> std::size_t {
      const ssize_t got = tablora::ReadAt(ops_, file, into, room, at);
      if (got < 0) FailCannotTell(errno);
      at += got;
      return static_cast<std::size_t>(got);
    });
  }

  bool TargetIsTerminal() override { return sink_ >= 0 && ops_.Isatty(sink_) == 1; }

  // Asks the kernel whether the file may be written, as an open for
  // writing would, without opening it: a watcher sees no write, and no
  // time changes. A rename alone would replace a read-only file too.
  void CheckReplaceable() override {
    if (ops_.Faccessat(target_.folder->Get(), target_.name.c_str(), W_OK,
                       AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
      Fail(errno);
  }

  // Opening does not wait: a FIFO without a reader fails at once.
  void OpenStream() override {
    const int fd = ops_.Openat(target_.folder->Get(), target_.name.c_str(),
                               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENXIO && S_ISFIFO(target_.info.st_mode)) throw EInOutError(InOutErrc::kNoReader);
      if (errno == ENXIO && S_ISSOCK(target_.info.st_mode)) throw EInOutError(InOutErrc::kSocket);
      Fail(errno);
    }
    stream_ = Descriptor(ops_, fd);
    sink_ = fd;
    // A reader that goes away fails the save with "Broken pipe" instead of
    // ending the program.
    brokenPipe_.emplace(SIGPIPE);
  }

  // In an append-only folder a name can be made but never removed or
  // renamed over: an existing file there is refused before anything is
  // named, and a new one is made unnamed and linked in under its name. The
  // temporary file of a new target, where it is named from the start, is
  // made as any new file of the folder, and so tells what the target gets.
  void CreateTemporary() override {
    const bool appendOnly = AppendOnly(target_.folder->Get());
    if (appendOnly && target_.exists) Fail(EPERM);
    temporary_.emplace(
        ops_, std::move(*target_.folder), target_.name, O_RDWR,
        appendOnly ? PrivateFile::Naming::kUnnamedOnly : PrivateFile::Naming::kUnnamedFirst,
        !target_.exists);
    sink_ = temporary_->Fd();
  }

  void Write(const char* data, std::size_t size) override {
    WriteAll(ops_, sink_, data, size, temporary_ ? -1 : streamTimeoutMs_);
  }

  void WriteAt(std::uint64_t offset, const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t written = ops_.Pwrite(temporary_->Fd(), data, size, static_cast<off_t>(offset));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) Fail(errno);
      if (written == 0) Fail(EIO);
      offset += static_cast<std::uint64_t>(written);
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t room) override {
    const ssize_t got =
        tablora::ReadAt(ops_, temporary_->Fd(), into, room, static_cast<off_t>(offset));
    if (got < 0) Fail(errno);
    return static_cast<std::size_t>(got);
  }

  std::uint64_t Flush() override {
    if (ops_.Fsync(temporary_->Fd()) != 0) Fail(errno);
    return static_cast<std::uint64_t>(StatOrFail(ops_, temporary_->Fd()).st_size);
  }

  void TakeOverAccess() override {
    if (target_.exists)
      tablora::TakeOverAccess(ops_, temporary_->Fd(), target_.file->Get(), temporary_->FolderFd(),
                              target_.name);
    else
      TakeOverNewAccess(ops_, temporary_->Fd(), temporary_->FolderFd(), temporary_->Made());
  }

  void Rename() override { temporary_->Rename(target_.name, target_.exists); }

  void Finish() override {
    if (stream_.IsOpen()) stream_.Close();
    if (temporary_) SyncFolder(temporary_->FolderFd());
  }

 private:
  bool AppendOnly(int folderFd) {
    struct statx info {};
    if (ops_.Statx(folderFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) != 0) Fail(errno);
    return (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_APPEND) != 0;
  }

  // The folder that the target's name is in now: the temporary file's,
  // once it is made, else the one found.
  int TargetFolderFd() const { return temporary_ ? temporary_->FolderFd() : target_.folder->Get(); }

  // What path names in the folder folderFd now, opened with O_PATH; nothing
  // where nothing is.
  std::optional<Descriptor> LookAt(int folderFd, const char* path, int flags) {
    const int fd = ops_.Openat(folderFd, path, O_PATH | O_CLOEXEC | flags, 0);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      Fail(errno);
    }
    return Descriptor(ops_, fd);
  }

  // The identity of what path names in the folder folderFd now; nothing
  // where nothing is.
  std::optional<FileIdentity> Identity(int folderFd, const char* path, int flags) {
    const std::optional<Descriptor> looked = LookAt(folderFd, path, flags);
    if (!looked) return std::nullopt;
    return IdentityOf(StatOrFail(ops_, looked->Get()));
  }

  // The file open as fd (O_PATH, or the target's own descriptor) and
  // described by info, opened for reading: through /proc, which opens that
  // very file again. Without /proc, the target's name is opened again and
  // must still be that file, and the target's own descriptor is read as it
  // is (none is returned).
  Descriptor OpenToCompare(int fd, const struct stat& info) {
    int opened = OpenForReading(AT_FDCWD, ProcPath(fd).c_str(), 0);
    if (opened < 0 && errno == ENOENT) {
      if (fd == sink_) return Descriptor(ops_, -1);
      opened = OpenForReading(TargetFolderFd(), target_.name.c_str(), O_NOFOLLOW);
      if (opened >= 0) {
        Descriptor again(ops_, opened);
        if (IdentityOf(StatOrFail(ops_, opened)) == IdentityOf(info)) return again;
        throw EInOutError(InOutErrc::kReplaced,
                          "Cannot tell whether it is the input file: it was replaced");
      }
    }
    if (opened < 0) FailCannotTell(errno);
    return Descriptor(ops_, opened);
  }

  // Opens for reading alone, without changing the file's access time where
  // this process owns it (or may act as if it did).
  int OpenForReading(int folderFd, const char* path, int flags) {
    const int reading = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags;
    const int fd = ops_.Openat(folderFd, path, reading | O_NOATIME, 0);
    if (fd >= 0 || errno != EPERM) return fd;
    return ops_.Openat(folderFd, path, reading, 0);
  }

  // Makes the rename itself durable. The data is safe already, so a
  // failure here is ignored.
  void SyncFolder(int folderFd) {
    const int fd = ops_.Openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    Descriptor folder(ops_, fd);
    ops_.Fsync(fd);
  }

  FileOps& ops_;
  const int streamTimeoutMs_;
  // Destroyed last: the files below are removed while it still holds.
  const InterruptGuard interruptGuard_;
  TargetInfo target_;
  Descriptor stream_{ops_, -1};
  std::optional<IgnoredSignal> brokenPipe_;
  std::optional<PrivateFile> temporary_;
  int sink_ = -1;  // where Write() writes
};

}  // namespace

std::unique_ptr<SaveSystem> MakeSaveSystem(FileOps& ops, int streamTimeoutMs) {
  return std::make_unique<PosixSaveSystem>(ops, streamTimeoutMs);
}

bool IdentityIsUnique(const FileIdentity&) { return true; }

void WriteText(int fd, std::string_view text) {
  WriteAll(SystemFileOps(), fd, text.data(), text.size(), -1);
}

}  // namespace tablora
