// Content in memory, the same on every system.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "tablora/content_sink.h"
#include "tablora/save_file.h"

namespace tablora {
namespace {

// Checks that [offset, offset + size) lies within content of contentSize
// bytes.
void CheckWithin(std::uint64_t offset, std::size_t size, std::uint64_t contentSize) {
  // Subtracting avoids the overflow that offset + size could have, and the first test keeps the
  // subtraction from wrapping. With 10 bytes of content, offset 8 takes size 2 but not 3.
  if (offset > contentSize || size > contentSize - offset)
    throw std::out_of_range("written over past the content's end");
}

}  // namespace

void MemorySink::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t used = static_cast<std::size_t>(size_ % kPieceSize);
    // True when every piece is full, including when there is none yet: two full pieces call for a
    // third.
    if (used == 0 && size_ / kPieceSize == pieces_.size()) {
      try {
        // Owned before push_back, so the piece is freed if growing the list fails.
        auto piece = std::unique_ptr<char[]>(new char[kPieceSize]);  // left unset
        pieces_.push_back(std::move(piece));
      } catch (const std::bad_alloc&) {
        // Parts copied in earlier rounds stay counted in size_, so a failed write can leave the
        // start of its data behind.
        throw EInOutError(InOutErrc::kNoMemory);
      }
    }
    const std::size_t part = std::min(size, kPieceSize - used);
    std::memcpy(pieces_.back().get() + used, data, part);
    size_ += part;
    data += part;
    size -= part;
  }
}

void MemorySink::WriteAt(std::uint64_t offset, const char* data, std::size_t size) {
  // Checked before the first copy, so a range that does not fit changes nothing.
  CheckWithin(offset, size, size_);
  while (size > 0) {
    const std::size_t at = static_cast<std::size_t>(offset % kPieceSize);
    // Stops at the piece's end: 5 bytes starting 2 before it are copied as 2, then 3 into the next
    // piece.
    const std::size_t part = std::min(size, kPieceSize - at);
    std::memcpy(pieces_[static_cast<std::size_t>(offset / kPieceSize)].get() + at, data, part);
    offset += part;
    data += part;
    size -= part;
  }
}

std::size_t MemorySink::ReadAt(std::uint64_t offset, char* into, std::size_t room) {
  if (offset >= size_) return 0;
  // Offset 8 of 10 bytes with room for 5 reads 2.
  room = static_cast<std::size_t>(std::min<std::uint64_t>(room, size_ - offset));
  std::size_t done = 0;
  while (done < room) {
    const std::size_t at = static_cast<std::size_t>(offset % kPieceSize);
    const std::size_t part = std::min(room - done, kPieceSize - at);
    std::memcpy(into + done, pieces_[static_cast<std::size_t>(offset / kPieceSize)].get() + at,
                part);
    offset += part;
    done += part;
  }
  return done;
}

// The view points into the sink's own memory. Only the last piece can be partly filled, so its
// length is cut to what size_ leaves; at() throws for an index without a piece.
std::string_view MemorySink::Piece(std::size_t index) const {
  const std::uint64_t start = std::uint64_t{index} * kPieceSize;
  return {pieces_.at(index).get(),
          static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, size_ - start))};
}

}  // namespace tablora
