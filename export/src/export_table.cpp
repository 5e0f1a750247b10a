// Saving the CSV file the way a careful editor does: the user's file is
// never truncated first. The text goes to a temporary file beside the
// target, which is synced and then renamed over it, so that a failure at any
// step leaves the old file as it was (or no file at all).
#include <fcntl.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "csv_writer.h"

namespace tablora {
namespace {

// How many symbolic links are followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

// How many names are tried for the temporary file.
constexpr int kTemporaryNameAttempts = 100;

// The part of the target's name used in the temporary file's, short enough
// that the temporary name stays within the system's limit.
constexpr std::size_t kTemporaryNameStemLength = 200;

[[noreturn]] void Fail(int errorCode) { throw EInOutError(errorCode); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// An open descriptor, closed when it goes out of scope unless Close()
// closed it already (and checked that).
class Descriptor {
 public:
  Descriptor(FileOps& ops, int fd) : ops_(ops), fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Discard(); }

  int Get() const { return fd_; }

  // Closes the descriptor and ignores a failure: for cleaning up after an
  // earlier error.
  void Discard() {
    if (fd_ >= 0) ops_.Close(std::exchange(fd_, -1));
  }

  // The descriptor is gone after a failed close too, so it is never closed
  // twice.
  void Close() {
    if (ops_.Close(std::exchange(fd_, -1)) != 0) Fail(errno);
  }

 private:
  FileOps& ops_;
  int fd_;
};

int OpenOrFail(FileOps& ops, const std::string& path, int flags) {
  const int fd = ops.Open(path.c_str(), flags, 0);
  if (fd < 0) Fail(errno);
  return fd;
}

// The target after following symbolic links: the path to write and, if it
// exists, what it is.
struct Target {
  std::string path;
  bool exists = false;
  struct stat info {};
};

std::string ReadLink(FileOps& ops, const std::string& path) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ops.Readlink(path.c_str(), text.data(), text.size());
    if (length < 0) Fail(errno);
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);  // possibly cut short: read it again
  }
}

// Follows a chain of symbolic links to the file they point to, which may be
// absent (a dangling link is written where it points).
Target ResolveTarget(FileOps& ops, std::string path) {
  for (int links = 0;; ++links) {
    Target target{path, true, {}};
    if (ops.Lstat(path.c_str(), &target.info) != 0) {
      if (errno != ENOENT) Fail(errno);
      target.exists = false;
      return target;
    }
    if (!S_ISLNK(target.info.st_mode)) return target;
    if (links == kMaxLinks) Fail(ELOOP);
    const std::string link = ReadLink(ops, path);
    if (link.empty()) Fail(ENOENT);
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
}

// Opening the existing file for writing (without truncating it) proves that
// it may be replaced: a rename alone would replace a read-only file too.
void CheckWritable(FileOps& ops, const std::string& path) {
  Descriptor probe(ops,
                   OpenOrFail(ops, path, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  probe.Close();
}

// Devices and FIFOs (/dev/null, a pipe) are written directly: they cannot
// be replaced by renaming.
void WriteDevice(FileOps& ops, const std::string& path,
                 const std::uint8_t* data, std::uint32_t size) {
  Descriptor device(
      ops, OpenOrFail(ops, path, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  WriteCsv(ops, device.Get(), data, size);
  device.Close();
}

std::string RandomSuffix() {
  static constexpr char kChars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kChars[pick(generator)];
  return suffix;
}

// A new, empty temporary file beside the target, hidden and named after it
// (".out.csv.a8Zk3q"). Mode 0666 lets the umask decide, as for any new file.
struct NewFile {
  std::string path;
  int fd;
};

NewFile CreateTemporaryFile(FileOps& ops, const std::string& target) {
  const std::string stem = FolderOf(target) + "/." +
                           NameOf(target).substr(0, kTemporaryNameStemLength) +
                           ".";
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string path = stem + RandomSuffix();
    const int fd =
        ops.Open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return {std::move(path), fd};
    if (errno != EEXIST) break;
  }
  Fail(errno);
}

// The temporary file until it is renamed over the target; if that does not
// happen, it is closed and removed when it goes out of scope.
class TemporaryFile {
 public:
  TemporaryFile(FileOps& ops, NewFile file)
      : ops_(ops), path_(std::move(file.path)), descriptor_(ops, file.fd) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (path_.empty()) return;
    descriptor_.Discard();
    ops_.Unlink(path_.c_str());
  }

  int Fd() const { return descriptor_.Get(); }

  void SetMode(mode_t mode) {
    if (ops_.Fchmod(Fd(), mode) != 0) Fail(errno);
  }

  // Saves the text durably, then puts it in the target's place.
  void CommitAs(const std::string& target) {
    if (ops_.Fsync(Fd()) != 0) Fail(errno);
    descriptor_.Close();
    if (ops_.Rename(path_.c_str(), target.c_str()) != 0) Fail(errno);
    path_.clear();
  }

 private:
  FileOps& ops_;
  std::string path_;
  Descriptor descriptor_;
};

// Makes the rename itself durable. The data is safe already, so a failure
// here is ignored.
void SyncFolder(FileOps& ops, const std::string& folder) {
  const int fd =
      ops.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  Descriptor descriptor(ops, fd);
  ops.Fsync(fd);
}

void ReplaceFile(FileOps& ops, const Target& target, const std::uint8_t* data,
                 std::uint32_t size) {
  TemporaryFile temporary(ops, CreateTemporaryFile(ops, target.path));
  if (target.exists) temporary.SetMode(target.info.st_mode & 07777);
  WriteCsv(ops, temporary.Fd(), data, size);
  temporary.CommitAs(target.path);
  SyncFolder(ops, FolderOf(target.path));
}

}  // namespace

void ExportTable(const std::string& fileName, const THDFBlock& block,
                 FileOps& ops) {
  if (fileName.empty()) Fail(ENOENT);
  const Target target = ResolveTarget(ops, fileName);
  const std::uint8_t* const data = HDF_BlockData(&block);
  if (target.exists) {
    if (S_ISDIR(target.info.st_mode)) Fail(EISDIR);
    if (!S_ISREG(target.info.st_mode)) {
      WriteDevice(ops, target.path, data, block.Size);
      return;
    }
    CheckWritable(ops, target.path);
  }
  ReplaceFile(ops, target, data, block.Size);
}

}  // namespace tablora
