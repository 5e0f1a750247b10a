// Where a save's content goes, whatever its format: appended, and for a
// format that goes back over what it wrote (a zip completes each entry's
// header once the entry's data is written), written over and read back.
// SaveFile is one (the save's temporary file, or memory for a stream);
// MemorySink, pieces in memory, is the page's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tablora {

class ContentSink {
 public:
  virtual ~ContentSink() = default;

  // Appends the bytes to the content.
  virtual void Write(const char* data, std::size_t size) = 0;
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  // Writes the bytes over content already written, from offset on; the
  // content does not grow (std::out_of_range past its end).
  virtual void WriteAt(std::uint64_t offset, const char* data, std::size_t size) = 0;
  // Reads at most room bytes of the content from offset on into `into`:
  // how many, 0 at its end.
  virtual std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t room) = 0;
  // The content's size: every byte appended.
  virtual std::uint64_t Size() const = 0;
};

// Content held in memory, in pieces of at most kPieceSize bytes, so that no
// large block of memory is ever needed. Raises EInOutError ("Not enough
// memory") where memory runs out.
class MemorySink final : public ContentSink {
 public:
  static constexpr std::size_t kPieceSize = std::size_t{4} << 20;

  MemorySink() = default;
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;

  using ContentSink::Write;
  void Write(const char* data, std::size_t size) override;
  void WriteAt(std::uint64_t offset, const char* data, std::size_t size) override;
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t room) override;
  std::uint64_t Size() const override { return size_; }

  // The content's pieces, in order: every one but the last is kPieceSize
  // bytes long.
  std::size_t PieceCount() const { return pieces_.size(); }
  std::string_view Piece(std::size_t index) const;

 private:
  std::vector<std::unique_ptr<char[]>> pieces_;
  std::uint64_t size_ = 0;
};

}  // namespace tablora
