// What each system supplies to a save: its primitives over one target, in
// save_system_posix.cpp and save_system_windows.cpp. The order in which they are called, and
// every check between them, is SaveFile's (save_file.cpp). Each primitive
// raises EInOutError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tablora/save_file.h"

namespace tablora {

class SaveSystem {
 public:
  // What a name stands for, as far as saving goes.
  enum class Target {
    kDescriptor,  // an open descriptor of this process, written through
    kStream,      // a device, FIFO, socket or pipe, opened and written
    kFile,        // an existing regular file, replaced
    kNew,         // a free name in a folder, created
  };

  // The object holds whatever it opens and makes, and its destructor
  // closes and removes all of it that was not committed. While it lives,
  // interrupts that end the program remove the temporary file first.
  virtual ~SaveSystem() = default;

  // Finds what fileName names now, opening nothing for writing. A folder
  // is refused.
  virtual Target Find(const std::string& fileName) = 0;
  // Takes the open descriptor fd as the target.
  virtual Target UseDescriptor(int fd) = 0;
  // The identity of the target at this moment: of what is open (kDescriptor,
  // kStream), or of the file that its name names now in the folder found,
  // a link not followed (kFile, kNew); nothing where there is none.
  virtual std::optional<FileIdentity> IdentityNow() = 0;
  // The identity of the file that path names at this moment, links
  // followed; nothing where there is none.
  virtual std::optional<FileIdentity> IdentityOfPath(const std::string& path) = 0;
  // Whether the target is now the file that path names, as their final
  // paths show (Windows, in any case); false where the system has none.
  virtual bool SameFinalPath(const std::string& path) = 0;
  // Whether the target is now an existing regular file that holds exactly
  // content (empty: false). It is read only when its size is content's;
  // one that cannot be read then raises EInOutError.
  virtual bool TargetHolds(std::span<const std::uint8_t> content) = 0;
  virtual bool TargetIsTerminal() = 0;

  // kFile: refuses a file that this process may not write.
  virtual void CheckReplaceable() = 0;
  // kStream: opens it for writing.
  virtual void OpenStream() = 0;
  // kFile, kNew: a temporary file beside the target that no other user can
  // open, which the content then goes to.
  virtual void CreateTemporary() = 0;

  // Writes all of data to the descriptor, the stream or the temporary file.
  virtual void Write(const char* data, std::size_t size) = 0;

  // Writes data over the temporary file's content from offset on.
  virtual void WriteAt(std::uint64_t offset, const char* data, std::size_t size) = 0;
  // Reads the temporary file from offset on into `into`: how much it read,
  // 0 at its end.
  virtual std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t room) = 0;

  // Puts the temporary file's content on the disk, and tells its size there.
  virtual std::uint64_t Flush() = 0;
  // Gives the temporary file the access the target has (an existing file)
  // or would get (a new one).
  virtual void TakeOverAccess() = 0;
  // Renames the temporary file over the target.
  virtual void Rename() = 0;
  // Ends the save once its content is in place: makes the rename durable
  // (a failure changes nothing of the saved content and is ignored), or
  // closes the stream and checks that close.
  virtual void Finish() = 0;
};

std::unique_ptr<SaveSystem> MakeSaveSystem(FileOps& ops, int streamTimeoutMs);

// Whether an identity tells its file apart from every other on the system
// (not a Windows volume's without a serial number, device 0).
bool IdentityIsUnique(const FileIdentity& identity);

// For TargetHolds: whether the bytes that read(into, room) gives, until it
// gives 0, are exactly content. read raises EInOutError; it is called only
// until the first difference.
using ReadSome = std::function<std::size_t(std::uint8_t* into, std::size_t room)>;
bool ReadsAs(std::span<const std::uint8_t> content, const ReadSome& read);

// A target that may be the source, and cannot be read to tell.
[[noreturn]] void FailCannotTell(int errorCode);

// How many names are tried for a temporary file before the save gives up.
inline constexpr int kTemporaryNameAttempts = 100;

// A new hidden name for a temporary file of a save to the file named base
// (UTF-8): a dot, base cut to at most 200 bytes between two characters, a
// dot and six random letters and digits: ".out.csv.a8Zk3q". It stays within
// every file system's limit of 255 bytes, and of 255 UTF-16 units.
std::string TemporaryNameFor(std::string_view base);

}  // namespace tablora
