// The save's policy, the same on every system: what is checked, in which
// order, and what a failure leaves. Each system supplies the primitives
// (save_system.h).
#include "tablora/save_file.h"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include "save_system.h"
#include "tablora/file_ops.h"

namespace tablora {

std::string TemporaryNameFor(std::string_view base) {
  // Cut before a byte that continues a UTF-8 sequence, never inside one.
  constexpr std::size_t kMaxBaseLength = 200;
  std::size_t length = std::min(base.size(), kMaxBaseLength);
  if (length < base.size())
    while (length > 0 && (static_cast<unsigned char>(base[length]) & 0xC0) == 0x80) --length;
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string name;
  name.reserve(length + 8);
  name.push_back('.');
  name.append(base.data(), length);
  name.push_back('.');
  for (int i = 0; i < 6; ++i) name.push_back(kChars[pick(generator)]);
  return name;
}

bool ReadsAs(std::span<const std::uint8_t> content, const ReadSome& read) {
  constexpr std::size_t kPieceSize = std::size_t{1} << 20;
  const auto piece = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kPieceSize]);  // left unset
  std::size_t at = 0;
  for (;;) {
    // One byte more than is left, so that a longer file shows.
    const std::size_t got = read(piece.get(), std::min(kPieceSize, content.size() - at + 1));
    if (got == 0) return at == content.size();
    if (got > content.size() - at || !std::equal(piece.get(), piece.get() + got, &content[at]))
      return false;
    at += got;
  }
}

void FailCannotTell(int errorCode) {
  const std::error_code code = SystemError(errorCode);
  throw EInOutError(code, "Cannot tell whether it is the input file: " + InOutErrorText(code));
}

SaveFile::SaveFile(const std::string& fileName, const SaveFileOptions& options)
    : SaveFile(fileName, options, SystemFileOps()) {}

SaveFile::SaveFile(int fd, const std::string& name, const SaveFileOptions& options)
    : SaveFile(fd, name, options, SystemFileOps()) {}

SaveFile::SaveFile(const std::string& fileName, const SaveFileOptions& options, FileOps& ops)
    : name_(fileName),
      source_(options.source),
      system_(MakeSaveSystem(ops, options.streamTimeoutMs)),
      holdStreamContent_(options.holdStreamContent) {
  Start(std::nullopt);
}

SaveFile::SaveFile(int fd, const std::string& name, const SaveFileOptions& options, FileOps& ops)
    : name_(name),
      source_(options.source),
      system_(MakeSaveSystem(ops, options.streamTimeoutMs)),
      holdStreamContent_(options.holdStreamContent) {
  Start(fd);
}

SaveFile::~SaveFile() = default;

void SaveFile::CheckNotSource() {
  if (!source_) return;
  const std::optional<FileIdentity> target = system_->IdentityNow();
  if (!target) return;
  const auto isTarget = [&](const std::optional<FileIdentity>& identity) {
    return identity == target && IdentityIsUnique(*target);
  };
  // Identities do not show every alias of a file (another spelling on a
  // file system through FUSE, a bind mirror, an overlay, volumes without
  // serial numbers), and which file systems have such aliases cannot be
  // told: a target of the source's size is compared with the bytes read,
  // whatever the identities say. Only a copy of the source is taken for it
  // too, which nothing is lost by keeping.
  if (isTarget(source_->identity) || isTarget(system_->IdentityOfPath(source_->name)) ||
      system_->SameFinalPath(source_->name) || system_->TargetHolds(source_->content))
    throw ESameFileError(name_, source_->name, source_->description);
}

void SaveFile::Start(std::optional<int> fd) {
  const SaveSystem::Target target = fd ? system_->UseDescriptor(*fd) : system_->Find(name_);
  // The source's content would be lost: it is refused before anything is
  // opened for writing.
  CheckNotSource();
  switch (target) {
    case SaveSystem::Target::kDescriptor:
      if (holdStreamContent_) held_ = std::make_unique<MemorySink>();
      return;
    case SaveSystem::Target::kStream:
      system_->OpenStream();
      if (holdStreamContent_) held_ = std::make_unique<MemorySink>();
      return;
    case SaveSystem::Target::kFile:
      system_->CheckReplaceable();
      break;
    case SaveSystem::Target::kNew:
      break;
  }
  system_->CreateTemporary();
  replacing_ = true;
}

bool SaveFile::ToTerminal() const { return system_->TargetIsTerminal(); }

void SaveFile::Write(const char* data, std::size_t size) {
  if (held_)
    held_->Write(data, size);
  else
    system_->Write(data, size);
  written_ += size;
}

void SaveFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size) {
  if (held_) return held_->WriteAt(offset, data, size);
  if (!replacing_) throw std::logic_error("content written through cannot be written over");
  if (offset > written_ || size > written_ - offset)
    throw std::out_of_range("written over past the content's end");
  system_->WriteAt(offset, data, size);
}

std::size_t SaveFile::ReadAt(std::uint64_t offset, char* into, std::size_t room) {
  if (held_) return held_->ReadAt(offset, into, room);
  if (!replacing_) throw std::logic_error("content written through cannot be read back");
  if (offset >= written_) return 0;
  return system_->ReadAt(
      offset, into, static_cast<std::size_t>(std::min<std::uint64_t>(room, written_ - offset)));
}

void SaveFile::Commit() {
  // A stream's content held until now goes through whole.
  if (held_) {
    for (std::size_t piece = 0; piece < held_->PieceCount(); ++piece) {
      const std::string_view bytes = held_->Piece(piece);
      system_->Write(bytes.data(), bytes.size());
    }
    held_.reset();
  }
  if (replacing_) {
    if (system_->Flush() != written_) throw EInOutError(InOutErrc::kIncomplete);
    system_->TakeOverAccess();
    // Another program may have put the source in the target's place, or
    // the target in the source's, while the content was written.
    CheckNotSource();
    system_->Rename();
  }
  system_->Finish();
}

}  // namespace tablora
