// Finding the target of a save on POSIX systems (target_path_posix.h).
#include "target_path_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

namespace tablora {
namespace {

// How many symbolic links are followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

// The number that name is, when it could be a descriptor's.
std::optional<int> DescriptorNumber(std::string_view name) {
  if (name.empty() || name.size() > 9 ||
      name.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::stoi(std::string(name));
}

// The number of the descriptor that a path names, when it is one of the
// system's names for an open descriptor of this process.
std::optional<int> DescriptorNamed(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string ownProcess = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(ownProcess)}) {
    if (path.starts_with(prefix)) return DescriptorNumber(path.substr(prefix.size()));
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

TargetInfo OpenDescriptor(int fd) {
  TargetInfo target;
  target.descriptor = fd;
  return target;
}

TargetInfo InFolder(Descriptor folder, std::string name, const struct stat* info,
                    std::optional<Descriptor> file = {}) {
  TargetInfo target;
  target.folder.emplace(std::move(folder));
  target.name = std::move(name);
  target.exists = info != nullptr;
  if (info != nullptr) target.info = *info;
  target.file = std::move(file);
  return target;
}

std::string ReadLink(FileOps& ops, int linkFd) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ops.Readlinkat(linkFd, "", text.data(), text.size());
    if (length < 0) Fail(errno);
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);  // possibly cut short: read it again
  }
}

// The identities of the folders under /proc that list this process's
// descriptors by number; none without /proc.
std::vector<FileIdentity> DescriptorFolders(FileOps& ops) {
  std::vector<FileIdentity> folders;
  for (const char* path : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    const int fd = ops.Openat(AT_FDCWD, path, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      Fail(errno);
    }
    Descriptor looked(ops, fd);
    folders.push_back(IdentityOf(StatOrFail(ops, fd)));
  }
  return folders;
}

// In a sticky folder that its group or everybody may write to, a symbolic
// link, a file or a FIFO that neither the saver nor the folder's owner owns
// may have been planted there to lead or catch what is saved under its
// name: the link is not followed, the file or FIFO neither written into
// nor replaced, root included ("File access denied"). (The kernel's
// protected_symlinks refuses such links only in folders that everybody may
// write to; its protected_regular and protected_fifos at 2 cover the
// group's too, but only opens that may create, and never a rename.)
void CheckNotPlanted(FileOps& ops, int folderFd, const struct stat& entry) {
  if (!S_ISLNK(entry.st_mode) && !S_ISREG(entry.st_mode) && !S_ISFIFO(entry.st_mode)) return;
  const struct stat folder = StatOrFail(ops, folderFd);
  const bool shared =
      (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (shared && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid) Fail(EACCES);
}

}  // namespace

TargetInfo FindTarget(FileOps& ops, const std::string& path) {
  if (path.empty()) Fail(ENOENT);
  // Without /proc, these names still stand for descriptors.
  if (const auto fd = DescriptorNamed(path)) return OpenDescriptor(*fd);
  const std::vector<FileIdentity> descriptorFolders = DescriptorFolders(ops);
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
    if (const auto number = DescriptorNumber(name); number && last && !descriptorFolders.empty()) {
      const FileIdentity here = IdentityOf(StatOrFail(ops, folder.Get()));
      for (const FileIdentity& descriptors : descriptorFolders)
        if (here == descriptors) return OpenDescriptor(*number);
    }
    const int fd = ops.Openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENOENT && last) return InFolder(std::move(folder), std::move(name), nullptr);
      Fail(errno);
    }
    Descriptor entry(ops, fd);
    const struct stat info = StatOrFail(ops, fd);
    if (S_ISLNK(info.st_mode)) {
      CheckNotPlanted(ops, folder.Get(), info);
      if (++links > kMaxLinks) Fail(ELOOP);
      const std::string text = ReadLink(ops, fd);
      if (text.empty()) Fail(ENOENT);
      if (text.front() == '/') {
        // A link to the name of a descriptor, as /dev/stdout is one.
        std::string whole = text;
        for (const std::string& rest : names) whole += "/" + rest;
        if (const auto descriptor = DescriptorNamed(whole)) return OpenDescriptor(*descriptor);
        folder = OpenFolder(ops, AT_FDCWD, "/");
      }
      std::deque<std::string> linked = NamesOf(text);
      names.insert(names.begin(), linked.begin(), linked.end());
      continue;
    }
    if (last) {
      if (S_ISDIR(info.st_mode)) Fail(EISDIR);
      CheckNotPlanted(ops, folder.Get(), info);
      return InFolder(std::move(folder), std::move(name), &info, std::move(entry));
    }
    if (!S_ISDIR(info.st_mode)) Fail(ENOTDIR);
    folder = std::move(entry);
  }
  Fail(EISDIR);  // only "/" and the like get here
}

}  // namespace tablora
