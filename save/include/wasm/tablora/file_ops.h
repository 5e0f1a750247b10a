// What saving needs of the page that runs it, in WebAssembly (tablora.html):
// a scratch file in the page's file system, which lives in memory, for a
// library that writes files by name; and the page itself, which takes the
// content of a save once the save is committed, and offers it to the user
// then only. Tests put their own implementation in between.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tablora {

// The whole content of a committed save, in the pieces it was written in.
struct SavedContent {
  struct Piece {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };
  std::string name;  // the name the content was saved to
  std::vector<Piece> pieces;
  std::uint64_t size = 0;  // of all pieces
};

class FileOps {
 public:
  virtual ~FileOps() = default;
  // As the POSIX calls of the same names: on failure -1, and errno set.
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* buffer, std::size_t size) = 0;
  virtual int Close(int fd) = 0;
  virtual int Unlink(const char* path) = 0;
  // Hands the content of a save to the page: the commit.
  virtual void Hand(SavedContent content) = 0;
};

// The operations of the running page.
FileOps& SystemFileOps();

// The content that the last save committed through SystemFileOps() handed
// over, taken out; nothing when none was handed over since.
std::optional<SavedContent> TakeSavedContent();

}  // namespace tablora
