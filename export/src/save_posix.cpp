// Saving the CSV file on POSIX systems, the way a careful editor does: the
// user's file is never truncated first. The text goes to a temporary file
// beside the target, which is synced and then renamed over it, so that a
// failure at any step leaves the old file as it was (or no file at all).
//
// The target's path is walked one name at a time through descriptors, so
// that every symbolic link on it passes the same test as the kernel's
// fs.protected_symlinks makes, whatever that setting is on this machine,
// and nothing can be swapped in between the test and the use.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "csv_formatter.h"
#include "workbook.h"
#include "tablora/export_table.h"
#include "tablora/file_ops.h"

namespace tablora {
namespace {

// How many symbolic links are followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

// How many names are tried for the temporary file.
constexpr int kTemporaryNameAttempts = 100;

// The part of the target's name used in the temporary file's, short enough
// that the temporary name stays within the system's limit.
constexpr std::size_t kTemporaryNameStemLength = 200;

// The size of the pieces handed to the descriptor.
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

[[noreturn]] void Fail(int errorCode) { throw EInOutError(errorCode); }

// An open descriptor, closed when it goes out of scope unless Close()
// closed it already (and checked that).
class Descriptor {
 public:
  Descriptor(FileOps& ops, int fd) : ops_(&ops), fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept
      : ops_(other.ops_), fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Discard();
      ops_ = other.ops_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { Discard(); }

  int Get() const { return fd_; }

  // Closes the descriptor and ignores a failure: for cleaning up after an
  // earlier error, and for descriptors that were only looked through.
  void Discard() {
    if (fd_ >= 0) ops_->Close(std::exchange(fd_, -1));
  }

  // The descriptor is gone after a failed close too, so it is never closed
  // twice.
  void Close() {
    if (ops_->Close(std::exchange(fd_, -1)) != 0) Fail(errno);
  }

 private:
  FileOps* ops_;
  int fd_;
};

Descriptor OpenOrFail(FileOps& ops, int dirFd, const char* path, int flags,
                      mode_t mode = 0) {
  const int fd = ops.Openat(dirFd, path, flags, mode);
  if (fd < 0) Fail(errno);
  return Descriptor(ops, fd);
}

struct stat StatOrFail(FileOps& ops, int fd) {
  struct stat info {};
  if (ops.Fstat(fd, &info) != 0) Fail(errno);
  return info;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino)};
}

// Refuses to write over the file the table was read from.
void CheckNotSource(const struct stat& info, const std::string& fileName,
                    const SaveOptions& options) {
  if (options.source && options.source->identity == IdentityOf(info))
    throw ESameFileError(fileName, options.source->name);
}

// ---------------------------------------------------------------------------
// Signals

// What the signal handler needs to remove the temporary file once it has a
// name: plain data, filled in before the handler is armed.
struct PendingRemoval {
  volatile sig_atomic_t armed = 0;
  int folderFd = -1;
  char name[NAME_MAX + 1] = {};
};
PendingRemoval pendingRemoval;

void ArmRemoval(int folderFd, const std::string& name) {
  pendingRemoval.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pendingRemoval.folderFd = folderFd;
  const std::size_t length = std::min(name.size(), sizeof pendingRemoval.name - 1);
  std::memcpy(pendingRemoval.name, name.data(), length);
  pendingRemoval.name[length] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pendingRemoval.armed = 1;
}

void DisarmRemoval() {
  pendingRemoval.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// The signals that end a program by default and that a user sends to stop
// it; while a save runs they first remove its temporary file.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kEndingSignalCount = std::size(kEndingSignals);
struct sigaction previousActions[kEndingSignalCount];

extern "C" void RemoveTemporaryFileAndEnd(int signalNumber) {
  const int savedErrno = errno;
  if (pendingRemoval.armed) {
    unlinkat(pendingRemoval.folderFd, pendingRemoval.name, 0);
    pendingRemoval.armed = 0;
  }
  // Then the signal does what it did before the save: it is raised again
  // under its earlier handling, and arrives once this handler returns.
  for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
    if (kEndingSignals[i] == signalNumber) {
      sigaction(signalNumber, &previousActions[i], nullptr);
      raise(signalNumber);
    }
  }
  errno = savedErrno;
}

// Ignores a signal while it lives.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signalNumber) : signal_(signalNumber) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal_, &ignore, &previous_);
  }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  ~IgnoredSignal() { sigaction(signal_, &previous_, nullptr); }

 private:
  const int signal_;
  struct sigaction previous_ {};
};

// Installs the handler for the time of one save, for the signals that are
// not ignored, and turns a file size limit into a failed write (EFBIG)
// rather than the end of the program.
class InterruptGuard {
 public:
  InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryFileAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kEndingSignals)
      sigaddset(&action.sa_mask, signalNumber);
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
      sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
      installed_[i] = previousActions[i].sa_handler != SIG_IGN;
      if (installed_[i]) sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard() {
    for (std::size_t i = 0; i < kEndingSignalCount; ++i)
      if (installed_[i]) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  }

 private:
  bool installed_[kEndingSignalCount] = {};
  const IgnoredSignal fileSizeLimit_{SIGXFSZ};
};

// ---------------------------------------------------------------------------
// Writing

// Writes all of data, retrying short and interrupted writes. On a
// descriptor that does not block, waits up to timeoutMs for room.
void WriteAll(FileOps& ops, int fd, const char* data, std::size_t size,
              int timeoutMs) {
  while (size > 0) {
    const ssize_t written = ops.Write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) Fail(errno);
      pollfd waiting{fd, POLLOUT, 0};
      const int ready = poll(&waiting, 1, timeoutMs);
      if (ready < 0 && errno != EINTR) Fail(errno);
      if (ready == 0) throw EInOutError(ETIMEDOUT, "The reader stopped reading");
      continue;
    }
    // A write that makes no progress would otherwise loop for ever.
    if (written == 0) Fail(EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void WriteCsv(FileOps& ops, int fd, const std::uint8_t* data,
              std::uint32_t size, int timeoutMs = -1) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
  CsvFormatter formatter(data, size);
  while (const std::size_t length =
             formatter.Fill(buffer.get(), kWriteBufferSize)) {
    WriteAll(ops, fd, buffer.get(), length, timeoutMs);
  }
}

// The name under /proc by which libxlsxwriter, which opens files by name,
// writes into an open file: an unnamed one among them.
std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A table too large for a worksheet is refused before anything is written.
void CheckFits(const std::uint8_t* data, std::uint32_t size,
               const SaveOptions& options) {
  if (options.format != TableFormat::kWorkbook) return;
  const std::size_t records = TableRecordCount(data, size);
  if (records <= MaxWorkbookRecords) return;
  throw EInOutError(EFBIG, "the table has " + std::to_string(records) +
                               " records, more than the " +
                               std::to_string(MaxWorkbookRecords) +
                               " a worksheet holds: save it as CSV");
}

// A private scratch file, removed the moment it is made (tmpfile()).
class ScratchFile {
 public:
  ScratchFile() : file_(std::tmpfile()) {
    if (file_ == nullptr) Fail(errno);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { std::fclose(file_); }
  int Fd() const { return fileno(file_); }

 private:
  std::FILE* file_;
};

// Copies the whole file at from through the descriptor to.
void CopyThrough(FileOps& ops, int from, int to, int timeoutMs) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
  for (off_t at = 0;;) {
    const ssize_t length = pread(from, buffer.get(), kWriteBufferSize, at);
    if (length < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (length == 0) return;
    WriteAll(ops, to, buffer.get(), static_cast<std::size_t>(length), timeoutMs);
    at += length;
  }
}

// Writes the table in its format through fd, which cannot be written by
// name or may not seek (a descriptor, a FIFO, a device): a workbook is made
// in a scratch file and copied through.
void WriteFormatted(FileOps& ops, int fd, const std::uint8_t* data,
                    std::uint32_t size, const SaveOptions& options) {
  if (options.format == TableFormat::kCsv) {
    WriteCsv(ops, fd, data, size, options.streamTimeoutMs);
    return;
  }
  if (isatty(fd)) throw EInOutError(ENOTTY, "A workbook is not written to a terminal");
  const ScratchFile scratch;
  WriteWorkbook(ProcName(scratch.Fd()), data, size);
  CopyThrough(ops, scratch.Fd(), fd, options.streamTimeoutMs);
}

// ---------------------------------------------------------------------------
// Finding the target

// The number of the descriptor that a path names, when it is one of the
// system's names for an open descriptor of this process.
std::optional<int> DescriptorNamed(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string ownProcess = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"),
        std::string_view(ownProcess)}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    return std::stoi(std::string(digits));
  }
  return std::nullopt;
}

// The names of a path, in order. A path that ends with '/' names a folder:
// it ends with ".".
std::deque<std::string> NamesOf(std::string_view path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) names.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (!path.empty() && path.back() == '/') names.emplace_back(".");
  return names;
}

// The target of a save: an open descriptor to write through, or a name in a
// folder, which may exist or not.
struct Target {
  std::optional<int> descriptor;
  std::optional<Descriptor> folder;  // opened with O_PATH
  std::string name;
  bool exists = false;
  struct stat info {};  // of the existing file, which is no link

  static Target OpenDescriptor(int fd) {
    Target target;
    target.descriptor = fd;
    return target;
  }
  static Target InFolder(Descriptor folder, std::string name,
                         const struct stat* info) {
    Target target;
    target.folder.emplace(std::move(folder));
    target.name = std::move(name);
    target.exists = info != nullptr;
    if (info != nullptr) target.info = *info;
    return target;
  }
};

// Whether the kernel's protection against links in shared folders lets
// this process follow the link described by link in the folder folderFd:
// in a sticky folder that everybody may write to, only a link of the
// follower's own or of the folder's owner is followed. Root is no
// exception.
void CheckMayFollow(FileOps& ops, int folderFd, const struct stat& link) {
  const struct stat folder = StatOrFail(ops, folderFd);
  const bool shared =
      (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (shared && link.st_uid != geteuid() && link.st_uid != folder.st_uid)
    Fail(EACCES);
}

std::string ReadLink(FileOps& ops, int linkFd) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length =
        ops.Readlinkat(linkFd, "", text.data(), text.size());
    if (length < 0) Fail(errno);
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);  // possibly cut short: read it again
  }
}

Descriptor OpenFolder(FileOps& ops, int dirFd, const char* path) {
  return OpenOrFail(ops, dirFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Walks the path one name at a time, from the working folder or the root,
// following symbolic links where the kernel's protection would.
Target FindTarget(FileOps& ops, const std::string& path) {
  if (path.empty()) Fail(ENOENT);
  if (const auto fd = DescriptorNamed(path)) return Target::OpenDescriptor(*fd);
  std::deque<std::string> names = NamesOf(path);
  Descriptor folder = OpenFolder(ops, AT_FDCWD, path.front() == '/' ? "/" : ".");
  int links = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    if (name == "." || name == "..") {
      if (last) Fail(EISDIR);  // the path names a folder
      if (name == "..") folder = OpenFolder(ops, folder.Get(), "..");
      continue;
    }
    const int fd =
        ops.Openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENOENT && last)
        return Target::InFolder(std::move(folder), std::move(name), nullptr);
      Fail(errno);
    }
    Descriptor entry(ops, fd);
    const struct stat info = StatOrFail(ops, fd);
    if (S_ISLNK(info.st_mode)) {
      CheckMayFollow(ops, folder.Get(), info);
      if (++links > kMaxLinks) Fail(ELOOP);
      const std::string text = ReadLink(ops, fd);
      if (text.empty()) Fail(ENOENT);
      if (text.front() == '/') {
        // A link to the name of a descriptor, as /dev/stdout is one.
        std::string whole = text;
        for (const std::string& rest : names) whole += "/" + rest;
        if (const auto descriptor = DescriptorNamed(whole))
          return Target::OpenDescriptor(*descriptor);
        folder = OpenFolder(ops, AT_FDCWD, "/");
      }
      std::deque<std::string> linked = NamesOf(text);
      names.insert(names.begin(), linked.begin(), linked.end());
      continue;
    }
    if (last) {
      return Target::InFolder(std::move(folder), std::move(name), &info);
    }
    if (!S_ISDIR(info.st_mode)) Fail(ENOTDIR);
    folder = std::move(entry);
  }
  Fail(EISDIR);  // only "/" and the like get here
}

// ---------------------------------------------------------------------------
// Writing to a stream

// Devices, FIFOs and sockets cannot be replaced by renaming: they are
// opened and written. Opening does not wait: a FIFO without a reader fails
// at once.
void WriteStream(FileOps& ops, const Target& target, const std::uint8_t* data,
                 std::uint32_t size, const SaveOptions& options) {
  const int fd = ops.Openat(target.folder->Get(), target.name.c_str(),
                            O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(target.info.st_mode))
      throw EInOutError(ENXIO, "No program is reading from the FIFO");
    Fail(errno);
  }
  Descriptor stream(ops, fd);
  // A reader that goes away fails the save with "Broken pipe" instead of
  // ending the program.
  const IgnoredSignal brokenPipe(SIGPIPE);
  WriteFormatted(ops, stream.Get(), data, size, options);
  stream.Close();
}

// ---------------------------------------------------------------------------
// Replacing a regular file

std::string RandomSuffix() {
  static constexpr char kChars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kChars[pick(generator)];
  return suffix;
}

// The permission bits a new file gets: 0666 less the umask. The umask is
// read from /proc, since setting it to read it would change it for a moment
// for every thread of the program.
mode_t NewFileMode() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(status);
    if (found) return 0666 & ~static_cast<mode_t>(value);
  }
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

// The temporary file that becomes the target. Where the file system allows
// it, the file has no name while it is written (O_TMPFILE): nobody else can
// open it, and nothing is left if the program is killed. Once complete it is
// linked in under a hidden name beside the target (".out.csv.a8Zk3q") and
// renamed over the target. Elsewhere that hidden name is created at once,
// readable by its owner only. A file that never reaches the target is
// removed when this goes out of scope.
class TemporaryFile {
 public:
  TemporaryFile(FileOps& ops, int folderFd, const std::string& target)
      : ops_(ops),
        folderFd_(folderFd),
        stem_("." + target.substr(0, kTemporaryNameStemLength) + "."),
        descriptor_(ops, -1) {
    const int fd =
        ops_.Openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      descriptor_ = Descriptor(ops_, fd);
      return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
    CreateNamed();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    descriptor_.Discard();
    if (name_.empty()) return;
    ops_.Unlinkat(folderFd_, name_.c_str(), 0);
    DisarmRemoval();
  }

  int Fd() const { return descriptor_.Get(); }

  // Gives the file the replaced file's permission bits, less set-user-ID,
  // set-group-ID and sticky, and its owner and group where the process may
  // set them; or, for a new file, the bits the umask leaves.
  void TakeOver(const struct stat* replaced) {
    if (replaced == nullptr) {
      SetMode(NewFileMode());
      return;
    }
    const struct stat own = StatOrFail(ops_, Fd());
    if (own.st_uid != replaced->st_uid || own.st_gid != replaced->st_gid) {
      // Only root may give a file away; others may still set its group.
      if (ops_.Fchown(Fd(), replaced->st_uid, replaced->st_gid) != 0)
        ops_.Fchown(Fd(), static_cast<uid_t>(-1), replaced->st_gid);
    }
    SetMode(replaced->st_mode & 0777);
  }

  // Saves the text durably, then puts it in the target's place.
  void CommitAs(const std::string& target) {
    if (ops_.Fsync(Fd()) != 0) Fail(errno);
    if (name_.empty()) LinkIn();
    descriptor_.Close();
    if (ops_.Renameat(folderFd_, name_.c_str(), folderFd_, target.c_str()) != 0)
      Fail(errno);
    DisarmRemoval();
    name_.clear();
  }

 private:
  void SetMode(mode_t mode) {
    if (ops_.Fchmod(Fd(), mode) != 0) Fail(errno);
  }

  void CreateNamed() {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      std::string name = stem_ + RandomSuffix();
      const int fd = ops_.Openat(
          folderFd_, name.c_str(),
          O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        descriptor_ = Descriptor(ops_, fd);
        Named(std::move(name));
        return;
      }
      if (errno != EEXIST) break;
    }
    Fail(errno);
  }

  // Gives the unnamed file its hidden name. linkat() with AT_EMPTY_PATH
  // would need a capability; the file's name under /proc does not.
  void LinkIn() {
    const std::string self = "/proc/self/fd/" + std::to_string(Fd());
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      std::string name = stem_ + RandomSuffix();
      if (ops_.Linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(),
                      AT_SYMLINK_FOLLOW) == 0) {
        Named(std::move(name));
        return;
      }
      if (errno != EEXIST) break;
    }
    Fail(errno);
  }

  void Named(std::string name) {
    name_ = std::move(name);
    ArmRemoval(folderFd_, name_);
  }

  FileOps& ops_;
  const int folderFd_;
  const std::string stem_;
  std::string name_;  // empty while the file has none
  Descriptor descriptor_;
};

// Opening the existing file for writing (without truncating it) proves that
// it may be replaced: a rename alone would replace a read-only file too.
void CheckWritable(FileOps& ops, const Target& target) {
  OpenOrFail(ops, target.folder->Get(), target.name.c_str(),
             O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)
      .Close();
}

// Makes the rename itself durable. The data is safe already, so a failure
// here is ignored.
void SyncFolder(FileOps& ops, int folderFd) {
  const int fd = ops.Openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  Descriptor folder(ops, fd);
  ops.Fsync(fd);
}

void ReplaceFile(FileOps& ops, const Target& target, const std::uint8_t* data,
                 std::uint32_t size, const SaveOptions& options) {
  const int folderFd = target.folder->Get();
  TemporaryFile temporary(ops, folderFd, target.name);
  if (options.format == TableFormat::kWorkbook)
    WriteWorkbook(ProcName(temporary.Fd()), data, size);
  else
    WriteCsv(ops, temporary.Fd(), data, size);
  temporary.TakeOver(target.exists ? &target.info : nullptr);
  temporary.CommitAs(target.name);
  SyncFolder(ops, folderFd);
}

// Writes through a descriptor that the process holds already: what was
// opened for appending is appended to.
void WriteThrough(FileOps& ops, int fd, const std::string& fileName,
                  const std::uint8_t* data, std::uint32_t size,
                  const SaveOptions& options) {
  CheckNotSource(StatOrFail(ops, fd), fileName, options);
  WriteFormatted(ops, fd, data, size, options);
}

}  // namespace

std::optional<FileIdentity> FileIdentity::OfPath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

std::optional<FileIdentity> FileIdentity::OfDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

void WriteText(int fd, std::string_view text) {
  WriteAll(SystemFileOps(), fd, text.data(), text.size(), -1);
}

void WriteTable(int fd, const std::uint8_t* data, std::uint32_t size,
                const SaveOptions& options) {
  CheckFits(data, size, options);
  const InterruptGuard interruptGuard;
  WriteThrough(SystemFileOps(), fd, "-", data, size, options);
}

void ExportTable(const std::string& fileName, const THDFBlock& block,
                 const SaveOptions& options) {
  ExportTable(fileName, block, options, SystemFileOps());
}

void ExportTable(const std::string& fileName, const THDFBlock& block,
                 const SaveOptions& options, FileOps& ops) {
  const std::uint8_t* const data = HDF_BlockData(&block);
  CheckFits(data, block.Size, options);
  const InterruptGuard interruptGuard;
  const Target target = FindTarget(ops, fileName);
  if (target.descriptor) {
    WriteThrough(ops, *target.descriptor, fileName, data, block.Size, options);
    return;
  }
  if (target.exists) {
    CheckNotSource(target.info, fileName, options);
    if (S_ISDIR(target.info.st_mode)) Fail(EISDIR);
    if (!S_ISREG(target.info.st_mode)) {
      WriteStream(ops, target, data, block.Size, options);
      return;
    }
    CheckWritable(ops, target);
  }
  ReplaceFile(ops, target, data, block.Size, options);
}

}  // namespace tablora
