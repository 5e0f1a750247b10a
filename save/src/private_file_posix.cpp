// The files that a save writes before anything is put in place, on POSIX
// systems (private_file_posix.h).
#include "private_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "save_system.h"

namespace tablora {
namespace {

// The size of the pieces copied from an unnamed file to a named one.
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;

// Whether a failed link says that the unnamed file cannot be linked at
// all here, rather than that this link failed.
bool CannotLink(int error) {
  return error == ENOENT || error == EPERM || error == EINVAL || error == EOPNOTSUPP;
}

}  // namespace

PrivateFile::PrivateFile(FileOps& ops, Descriptor folder, std::string base, int access,
                         Naming naming, bool forNewFile)
    : ops_(ops),
      folder_(std::move(folder)),
      base_(std::move(base)),
      mayName_(naming != Naming::kUnnamedOnly),
      descriptor_(ops, -1) {
  if (naming != Naming::kNamed) {
    const int fd = ops_.Openat(folder_.Get(), ".", O_TMPFILE | access | O_CLOEXEC, 0600);
    if (fd >= 0) {
      descriptor_ = Descriptor(ops_, fd);
      RemoveAccessAcl(ops_, Fd());
      return;
    }
    if (!NoUnnamedFiles(errno)) Fail(errno);
    if (!mayName_) Fail(EPERM);
  }
  CreateNamed(access, forNewFile ? 0666 : 0600);
  try {
    if (forNewFile) {
      made_ = AccessOf(ops_, Fd());
      SetMode(ops_, Fd(), 0600);
    }
    RemoveAccessAcl(ops_, Fd());
  } catch (...) {
    Abandon();  // no destructor runs for what a constructor did not finish
    throw;
  }
}

void PrivateFile::Abandon() {
  descriptor_.Discard();
  if (name_.empty()) return;
  ops_.Unlinkat(folder_.Get(), name_.c_str(), 0);
  removal_.Disarm();
  name_.clear();
}

void PrivateFile::Remove() {
  descriptor_.Discard();
  if (name_.empty()) return;
  if (ops_.Unlinkat(folder_.Get(), name_.c_str(), 0) != 0) Fail(errno);
  removal_.Disarm();
  name_.clear();
}

void PrivateFile::Rename(const std::string& target, bool replacing) {
  if (name_.empty() && !replacing) {
    if (LinkAs(target, ProcPath(Fd()))) {
      // In place and synced: a failed close changes nothing of that.
      descriptor_.Discard();
      return;
    }
    if (!CannotLink(errno) || !mayName_) Fail(errno);
    MoveToNamed();
  }
  if (name_.empty()) LinkIn();
  // Kept open past the rename: a file that fails it is made private again
  // through its own descriptor, for the moment before it is removed, never
  // through its name, which another user of the folder may have changed.
  if (ops_.Renameat(folder_.Get(), name_.c_str(), folder_.Get(), target.c_str()) != 0) {
    const int error = errno;
    ops_.Fchmod(Fd(), 0600);
    Fail(error);
  }
  removal_.Disarm();
  name_.clear();
  // In place and synced: a failed close changes nothing of that.
  descriptor_.Discard();
}

void PrivateFile::CreateNamed(int access, mode_t mode) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string name = TemporaryNameFor(base_);
    // Made and registered with signals held: none comes between.
    const HeldSignals held(removal_);
    const int fd = ops_.Openat(folder_.Get(), name.c_str(),
                               O_CREAT | O_EXCL | access | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      descriptor_ = Descriptor(ops_, fd);
      Named(std::move(name));
      return;
    }
    if (errno != EEXIST) break;
  }
  Fail(errno);
}

// Through its descriptor (linkat with AT_EMPTY_PATH, which Linux 6.10 and
// later allow without a capability), else through its name under /proc.
bool PrivateFile::LinkAs(const std::string& name, const std::string& procPath) {
  if (ops_.Linkat(Fd(), "", folder_.Get(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (!CannotLink(errno)) return false;
  return ops_.Linkat(AT_FDCWD, procPath.c_str(), folder_.Get(), name.c_str(), AT_SYMLINK_FOLLOW) ==
         0;
}

// Gives the unnamed file its hidden name, or, where it cannot be linked
// (an older kernel without /proc), copies it to a named file.
void PrivateFile::LinkIn() {
  const std::string procPath = ProcPath(Fd());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string name = TemporaryNameFor(base_);
    bool linked = false;
    int error = 0;
    {
      // Linked and registered with signals held: none comes between.
      const HeldSignals held(removal_);
      linked = LinkAs(name, procPath);
      error = errno;
      if (linked) Named(std::move(name));
    }
    if (linked) return;
    if (CannotLink(error)) {
      MoveToNamed();
      return;
    }
    errno = error;
    if (error != EEXIST) break;
  }
  Fail(errno);
}

// Copies the unnamed file, complete and synced, to a new named one with
// its permission bits, owner and group, which takes its place.
void PrivateFile::MoveToNamed() {
  const struct stat unnamed = StatOrFail(ops_, Fd());
  Descriptor from = std::exchange(descriptor_, Descriptor(ops_, -1));
  CreateNamed(O_WRONLY);
  const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
  for (off_t at = 0;;) {
    const ssize_t length = ReadAt(ops_, from.Get(), buffer.get(), kCopyBufferSize, at);
    if (length < 0) Fail(errno);
    if (length == 0) break;
    WriteAll(ops_, Fd(), buffer.get(), static_cast<std::size_t>(length), -1);
    at += length;
  }
  if (ops_.Fsync(Fd()) != 0) Fail(errno);
  GiveOwner(ops_, Fd(), unnamed.st_uid, unnamed.st_gid);
  SetMode(ops_, Fd(), unnamed.st_mode & 0777);
}

void PrivateFile::Named(std::string name) {
  name_ = std::move(name);
  removal_.Arm(folder_.Get(), name_);
}

}  // namespace tablora
