// The file operations of the page, in WebAssembly.
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "tablora/file_ops.h"

namespace tablora {
namespace {

// The content handed over, until the page takes it.
std::optional<SavedContent>& Handed() {
  static std::optional<SavedContent> content;
  return content;
}

class PageFileOps final : public FileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t Read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
  int Close(int fd) override { return ::close(fd); }
  int Unlink(const char* path) override { return ::unlink(path); }
  void Hand(SavedContent content) override { Handed() = std::move(content); }
};

}  // namespace

FileOps& SystemFileOps() {
  static PageFileOps ops;
  return ops;
}

std::optional<SavedContent> TakeSavedContent() { return std::exchange(Handed(), std::nullopt); }

}  // namespace tablora
