// A save in WebAssembly, in the page (tablora.html). The page has no files
// of the user's to replace: the content is held in memory while it is
// written, and handed to the page, which offers it to the user, only when
// the save is committed (Rename). A save that fails or is never committed
// hands over nothing, so nothing of it is ever offered.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "save_system.h"
#include "tablora/file_ops.h"

namespace tablora {
namespace {

// The size of the pieces that the content is held in: large enough that
// they are few, small enough that no large block of memory is needed.
constexpr std::size_t kPieceSize = std::size_t{16} << 20;

// Where a library's scratch files go: the page's memory.
constexpr char kScratchFolder[] = "/tmp/";

class PageSaveSystem final : public SaveSystem {
 public:
  explicit PageSaveSystem(FileOps& ops) : ops_(ops) {}
  ~PageSaveSystem() override { DiscardScratch(); }

  Target Find(const std::string& fileName) override {
    if (fileName.empty()) throw EInOutError(SystemError(ENOENT));
    content_.name = fileName;
    return Target::kNew;
  }
  // The page has no descriptors to write through.
  Target UseDescriptor(int) override { throw EInOutError(SystemError(EBADF)); }
  // The content never meets a file of the user's here: nothing is the source.
  std::optional<FileIdentity> IdentityNow() override { return std::nullopt; }
  std::optional<FileIdentity> IdentityOfPath(const std::string&) override { return std::nullopt; }
  bool SameFinalPath(const std::string&) override { return false; }
  bool TargetHolds(std::span<const std::uint8_t>) override { return false; }
  bool TargetIsTerminal() override { return false; }

  void CheckReplaceable() override {}
  void OpenStream() override {}
  void CreateTemporary() override {}

  void Write(const char* data, std::size_t size) override {
    try {
      while (size > 0) {
        if (content_.pieces.empty() || content_.pieces.back().size == kPieceSize)
          content_.pieces.push_back({std::unique_ptr<char[]>(new char[kPieceSize]), 0});
        SavedContent::Piece& piece = content_.pieces.back();
        const std::size_t part = std::min(size, kPieceSize - piece.size);
        std::memcpy(piece.data.get() + piece.size, data, part);
        piece.size += part;
        content_.size += part;
        data += part;
        size -= part;
      }
    } catch (const std::bad_alloc&) {
      throw EInOutError(SystemError(ENOMEM), "Not enough memory for the file's content");
    }
  }

  // A library's file is a scratch file, which the save copies into memory.
  std::optional<std::string> TemporaryName() override { return std::nullopt; }

  std::string CreateScratch() override {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      std::string name = kScratchFolder + TemporaryNameFor("tablora-scratch");
      const int fd = ops_.Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ops_.Close(fd);
        scratchName_ = name;
        return name;
      }
      if (errno != EEXIST) throw EInOutError(SystemError(errno));
    }
    throw EInOutError(SystemError(EEXIST));
  }

  // The scratch file is opened again by its name once the library is done
  // with it.
  std::size_t ReadScratch(char* into, std::size_t room) override {
    if (scratchFd_ < 0) {
      scratchFd_ = ops_.Open(scratchName_.c_str(), O_RDONLY | O_CLOEXEC, 0);
      if (scratchFd_ < 0) throw EInOutError(SystemError(errno));
    }
    for (;;) {
      const ssize_t got = ops_.Read(scratchFd_, into, room);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw EInOutError(SystemError(errno));
    }
  }

  void RemoveScratch() override { DiscardScratch(); }

  std::uint64_t Flush() override { return content_.size; }
  void TakeOverAccess() override {}
  void Rename() override { ops_.Hand(std::move(content_)); }
  void Finish() override {}

 private:
  // Closes and removes the scratch file, if there is one.
  void DiscardScratch() {
    if (scratchFd_ >= 0) ops_.Close(std::exchange(scratchFd_, -1));
    if (!scratchName_.empty()) ops_.Unlink(std::exchange(scratchName_, {}).c_str());
  }

  FileOps& ops_;
  SavedContent content_;
  std::string scratchName_;
  int scratchFd_ = -1;  // the scratch file, open for ReadScratch()
};

}  // namespace

// No save here compares identities (IdentityNow).
bool IdentityIsUnique(const FileIdentity&) { return true; }

std::unique_ptr<SaveSystem> MakeSaveSystem(FileOps& ops, int /*streamTimeoutMs*/) {
  return std::make_unique<PageSaveSystem>(ops);
}

// Nothing a save opens can become a standard descriptor in the page.
void OpenStandardDescriptors() {}

}  // namespace tablora
