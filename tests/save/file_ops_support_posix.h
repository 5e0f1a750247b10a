// The POSIX file operations that the save tests put in between.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <set>
#include <string>

#include "tablora/file_ops.h"

namespace tablora::test {

// Passes every call on to the system; subclasses change some of them.
class ForwardingFileOps : public FileOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override;
  int Fstat(int fd, struct stat* info) override;
  int Faccessat(int dirFd, const char* path, int mode, int flags) override;
  int Isatty(int fd) override;
  mode_t Umask(mode_t mask) override;
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
  ssize_t Readlinkat(int dirFd, const char* path, char* buffer, std::size_t size) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  ssize_t Pwrite(int fd, const void* data, std::size_t size, off_t offset) override;
  int Fsync(int fd) override;
  int Fchmod(int fd, mode_t mode) override;
  int Fchmodat(int dirFd, const char* path, mode_t mode, int flags) override;
  int Statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* info) override;
  ssize_t Listxattr(const char* path, char* names, std::size_t size) override;
  int Fremovexattr(int fd, const char* name) override;
  acl_t AclGetFile(const char* path, acl_type_t type) override;
  acl_t AclGetFd(int fd) override;
  int AclSetFd(int fd, acl_t acl) override;
  int AttrCopyFd(const char* fromPath, int fromFd, const char* toPath, int toFd,
                 int (*check)(const char*, error_context*), error_context* context) override;
  int Fchown(int fd, uid_t owner, gid_t group) override;
  int Close(int fd) override;
  int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) override;
  int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override;
  int Unlinkat(int dirFd, const char* path, int flags) override;

 private:
  FileOps& real_ = SystemFileOps();
};

// Saves through a named temporary file, as on file systems without
// unnamed ones (O_TMPFILE).
class NoUnnamedFilesOps : public ForwardingFileOps {
 public:
  int Openat(int dirFd, const char* path, int flags, mode_t mode) override;
};

// Whether flags ask for an unnamed temporary file.
bool IsUnnamedFile(int flags);

// How the temporary file is made, for tests that run both ways.
enum class Temporary { kUnnamed, kNamed };
void PrintTo(Temporary temporary, std::ostream* out);

// Makes the failAt-th call fail: a write with ENOSPC, anything else with
// EIO. A failing close closes the descriptor all the same, as Linux does.
// With Temporary::kNamed the file system has no unnamed files. (The umask
// cannot fail.)
class FaultyFileOps : public ForwardingFileOps {
 public:
  FaultyFileOps(int failAt, Temporary temporary) : failAt_(failAt), temporary_(temporary) {}

  bool Injected() const { return calls_ >= failAt_; }
  // Into an operation whose failure the save may ignore: syncing the folder,
  // or closing a descriptor that was only looked or read through.
  bool InjectedIntoIgnorable() const { return injectedIntoFolder_ || injectedIntoLookup_; }
  bool InjectedIntoFolderSync() const { return injectedIntoFolder_; }
  bool InjectedIntoWrite() const { return injectedIntoWrite_; }
  // Into a removal, which then leaves its file.
  bool InjectedIntoUnlink() const { return injectedIntoUnlink_; }

  int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
    if (temporary_ == Temporary::kNamed && IsUnnamedFile(flags)) {
      errno = EOPNOTSUPP;
      return -1;
    }
    const bool folderSync =
        (flags & O_DIRECTORY) != 0 && (flags & O_PATH) == 0 && !IsUnnamedFile(flags);
    if (Fail(EIO, folderSync)) return -1;
    const int fd = ForwardingFileOps::Openat(dirFd, path, flags, mode);
    if (fd >= 0 && folderSync) folderFds_.insert(fd);
    // Descriptors only looked or read through: /proc's names, the umask.
    if (fd >= 0 && !folderSync && (flags & O_ACCMODE) == O_RDONLY) lookupFds_.insert(fd);
    return fd;
  }
  int Fstat(int fd, struct stat* info) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Fstat(fd, info);
  }
  int Faccessat(int dirFd, const char* path, int mode, int flags) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Faccessat(dirFd, path, mode, flags);
  }
  // A failed question is a "no": the target is taken for no terminal.
  int Isatty(int fd) override {
    if (!Fail(EBADF, false)) return ForwardingFileOps::Isatty(fd);
    injectedIntoLookup_ = true;
    return 0;
  }
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Pread(fd, buffer, size, offset);
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Poll(fds, count, timeoutMs);
  }
  ssize_t Readlinkat(int dirFd, const char* path, char* buffer, std::size_t size) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Readlinkat(dirFd, path, buffer, size);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    injectedIntoWrite_ = Fail(ENOSPC, false);
    return injectedIntoWrite_ ? -1 : ForwardingFileOps::Write(fd, data, size);
  }
  ssize_t Pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
    injectedIntoWrite_ = Fail(ENOSPC, false);
    return injectedIntoWrite_ ? -1 : ForwardingFileOps::Pwrite(fd, data, size, offset);
  }
  int Fsync(int fd) override { return Fail(EIO, IsFolder(fd)) ? -1 : ForwardingFileOps::Fsync(fd); }
  int Fchmod(int fd, mode_t mode) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Fchown(fd, owner, group);
  }
  int Close(int fd) override {
    // A file linked in or renamed to its final name is in place: its close
    // may fail.
    const bool lookup = lookupFds_.erase(fd) != 0 || fd == linked_ || renamed_;
    const bool fail = Fail(EIO, IsFolder(fd));
    if (fail && lookup) injectedIntoLookup_ = true;
    folderFds_.erase(fd);
    const int result = ForwardingFileOps::Close(fd);
    if (fail) errno = EIO;
    return fail ? -1 : result;
  }
  int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) override {
    if (Fail(EIO, false)) return -1;
    const int result = ForwardingFileOps::Linkat(fromDirFd, from, toDirFd, to, flags);
    if (result == 0 && (flags & AT_EMPTY_PATH) != 0 && std::string(to).front() != '.')
      linked_ = fromDirFd;
    return result;
  }
  int Fchmodat(int dirFd, const char* path, mode_t mode, int flags) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Fchmodat(dirFd, path, mode, flags);
  }
  int Statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* info) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Statx(dirFd, path, flags, mask, info);
  }
  ssize_t Listxattr(const char* path, char* names, std::size_t size) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Listxattr(path, names, size);
  }
  int Fremovexattr(int fd, const char* name) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::Fremovexattr(fd, name);
  }
  acl_t AclGetFile(const char* path, acl_type_t type) override {
    return Fail(EIO, false) ? nullptr : ForwardingFileOps::AclGetFile(path, type);
  }
  acl_t AclGetFd(int fd) override {
    return Fail(EIO, false) ? nullptr : ForwardingFileOps::AclGetFd(fd);
  }
  int AclSetFd(int fd, acl_t acl) override {
    return Fail(EIO, false) ? -1 : ForwardingFileOps::AclSetFd(fd, acl);
  }
  int AttrCopyFd(const char* fromPath, int fromFd, const char* toPath, int toFd,
                 int (*check)(const char*, error_context*), error_context* context) override {
    return Fail(EIO, false)
               ? -1
               : ForwardingFileOps::AttrCopyFd(fromPath, fromFd, toPath, toFd, check, context);
  }
  int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
    if (Fail(EIO, false)) return -1;
    const int result = ForwardingFileOps::Renameat(fromDirFd, from, toDirFd, to);
    renamed_ = renamed_ || result == 0;
    return result;
  }
  int Unlinkat(int dirFd, const char* path, int flags) override {
    injectedIntoUnlink_ = Fail(EIO, false);
    return injectedIntoUnlink_ ? -1 : ForwardingFileOps::Unlinkat(dirFd, path, flags);
  }

 private:
  bool IsFolder(int fd) const { return folderFds_.count(fd) != 0; }

  // Counts the call; true (with errno set) if it is the one to fail.
  bool Fail(int errorCode, bool onFolder) {
    if (++calls_ != failAt_) return false;
    injectedIntoFolder_ = onFolder;
    errno = errorCode;
    return true;
  }

  const int failAt_;
  const Temporary temporary_;
  int calls_ = 0;
  bool injectedIntoFolder_ = false;
  bool injectedIntoLookup_ = false;
  bool injectedIntoWrite_ = false;
  bool injectedIntoUnlink_ = false;
  int linked_ = -1;
  bool renamed_ = false;
  std::set<int> folderFds_;
  std::set<int> lookupFds_;
};

}  // namespace tablora::test
