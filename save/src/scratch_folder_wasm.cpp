// The scratch folder in WebAssembly (the page in the browser): a folder of
// the page's own file system, which lives in the page's memory, where no
// other user nor program reaches and no signal ends the program. It is
// made with a random name in /tmp and removed with every file in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "save_system.h"
#include "tablora/scratch_folder.h"

namespace tablora {
namespace {

constexpr char kTemporaryFolder[] = "/tmp";

// Removes every file in the folder at path (it holds files only), then the
// folder.
void RemoveFolderAndFiles(const std::string& path) {
  if (DIR* folder = opendir(path.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        unlink((path + "/" + entry->d_name).c_str());
    }
    closedir(folder);
  }
  rmdir(path.c_str());
}

}  // namespace

struct ScratchFolder::Held {
  std::string parent = kTemporaryFolder;
  std::string path;  // empty until it is made

  ~Held() {
    if (!path.empty()) RemoveFolderAndFiles(path);
  }
};

ScratchFolder::ScratchFolder() : held_(std::make_unique<Held>()) {
  Held& held = *held_;
  for (int attempt = 0;; ++attempt) {
    std::string path = held.parent + "/" + TemporaryNameFor("tablora").substr(1);
    if (mkdir(path.c_str(), 0700) == 0) {
      held.path = std::move(path);
      return;
    }
    if (errno != EEXIST || attempt + 1 == kTemporaryNameAttempts) Fail(SystemError(errno));
  }
}

ScratchFolder::~ScratchFolder() = default;

const std::string& ScratchFolder::Path() const { return held_->path; }
const std::string& ScratchFolder::Parent() const { return held_->parent; }

std::string ScratchFolder::NewFile(const std::string& name) {
  std::string path = held_->path + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail(SystemError(errno));
  close(fd);
  return path;
}

}  // namespace tablora
