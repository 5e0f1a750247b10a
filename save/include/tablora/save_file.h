// Saving a file safely: the content goes to a private temporary file beside
// the target and replaces the target only once it is complete. The save
// knows nothing of the content; a format writes bytes into it, or has a
// library write a file by the name the save gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tablora/file_ops.h"

namespace tablora {

// A failed file operation, with its error code and a short text for the
// user, such as "File access denied" or "I/O error 40 (Too many levels of
// symbolic links)". Where the system failed, the code is the system's:
// errno on POSIX systems, GetLastError() on Windows. A failure that Tablora
// finds itself carries its own text and a C library errno value on every
// system (EEXIST for the source as target, EFBIG, ENOTTY, ...); on Windows
// that number can also be an unrelated system code (EEXIST, 17, is
// ERROR_NOT_SAME_DEVICE there), so the code is read with its text.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int errorCode);
  // For failures that have a better text than their error code's.
  EInOutError(int errorCode, const std::string& text);
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// A failure whose text is the whole message, since it is not the target's
// or names the target itself: "standard output is closed", or a scratch
// folder's failure (EScratchFolderError).
class EStandaloneError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

// The user's text for a system error code.
std::string InOutErrorText(int errorCode);

// Which file a path or an open descriptor stands for, whatever its spelling
// and whichever links lead to it: the device (volume) and the file's number
// on it. Not every alias shows: a file system through FUSE may give two
// spellings of one name two numbers (exFAT), and a bind mirror or an
// overlay shows a file under another device. On Windows, a volume without
// a serial number has device 0, which other such volumes share.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

  // The file at path, links followed; nothing when it cannot be looked at.
  static std::optional<FileIdentity> OfPath(const std::string& path);
  // The file open as fd; nothing when fd is not open.
  static std::optional<FileIdentity> OfDescriptor(int fd);
};

// The file that the content was read from. A save never replaces it or
// writes into it.
struct SourceFile {
  std::string name;  // as the user gave it, for messages
  // Which file was read, where the system told it.
  std::optional<FileIdentity> identity;
  // The bytes that were read, which stay readable while a save lives;
  // empty where they are not known.
  std::span<const std::uint8_t> content;
};

// A save whose target is the source. The text names both, for example
// Cannot save to "copy.idd": it is "in.idd", the file the table was read from
class ESameFileError : public EInOutError {
 public:
  ESameFileError(const std::string& target, const std::string& source);
  const std::string& Target() const noexcept { return target_; }
  const std::string& Source() const noexcept { return source_; }

 private:
  std::string target_;
  std::string source_;
};

struct SaveFileOptions {
  // The file the content was read from, when it is known.
  std::optional<SourceFile> source;
  // How long a write to a FIFO, socket or pipe may wait for its reader to
  // take more, in milliseconds; -1 waits as long as the reader lives. The
  // window sets a limit, so that a reader that stops reading cannot freeze
  // it.
  int streamTimeoutMs = -1;
};

class SaveSystem;

// One save, in three steps: the constructor finds the target, Write() (or
// a library writing the file named by ContentName()) gives the content, and
// Commit() puts it in place. A save that is not committed changes nothing
// and leaves nothing behind. Every step raises EInOutError; the object is
// then done with and only to be destroyed.
//
// The contract, on every system:
//
// - The target is never truncated first. A regular file (new, or existing)
//   is replaced by a new file: the content goes to a temporary file beside
//   it that no other user can open, is flushed to the disk and checked to
//   be complete, takes the old file's access, and is then renamed over it.
//   On any failure the old file stays as it was, or the name stays free,
//   and the temporary file is removed. Other hard links of the old file
//   keep the old content.
// - A target that is the source, under whatever name or link, is refused
//   (ESameFileError): the file the content was read from, or the file that
//   the source's name names at that moment, as their identities show; and,
//   since identities do not show every alias, an existing regular file
//   that holds exactly the bytes read (it is read only when its size is
//   theirs), or that cannot be read when its size is theirs ("Cannot tell
//   whether it is the input file"). On Windows also a target whose final
//   path is, in any case, the one of the file that the source's name
//   names; an identity of device 0 counts there only with the bytes. It
//   is checked before anything is opened for writing and again
//   immediately before the rename; only the moment between that check and
//   the rename is left.
// - An existing file that the process may not write is refused ("File
//   access denied"), though a rename alone would replace it. The check
//   opens nothing for writing and changes none of the file's times.
// - Devices, FIFOs, pipes and the names of open descriptors are written
//   through, directly: they cannot be replaced by renaming. A FIFO without
//   a reader fails at once instead of waiting.
// - Access never widens: the temporary file is its owner's alone while it
//   is written, and takes the target's access just before it is named.
// - An interrupt that ends the program while a save runs removes the
//   temporary file first.
//
// POSIX systems: the path is walked one name at a time through descriptors.
// In a sticky folder that its group or everybody may write to, a symbolic
// link, a file or a FIFO that neither the saver nor the folder's owner owns
// is refused with "File access denied", root included: the link is not
// followed, the file or FIFO neither written into nor replaced (the
// kernel's protection of shared folders, which follows links refused only
// in folders that everybody may write to, applied to the group's too). A
// name in the folder of this process's descriptors (/dev/fd/N,
// /proc/self/fd/N, any spelling, any link) is that descriptor. The
// temporary file has no name while it is written where the file system
// allows that (O_TMPFILE): a new target is then linked in under its own
// name at once, and kill -9 can leave a hidden name behind only in the
// moment before an existing target is renamed over; elsewhere it is named
// from the start, readable by its owner alone. It has mode 0600 and no
// ACL while written; then it takes the old file's permission bits (never
// set-user-ID, set-group-ID or sticky), ACL and user extended attributes
// and, where the process may set them, its owner and group, all read from
// the old file at that moment, so that a change made to it meanwhile is
// kept (where the ACL cannot be kept, the group's bits are the owning
// group's entry, never the mask). Access never goes to someone new: where
// the owner cannot be kept, the saver, who owns the new file, gets as its
// owner what it could do with the old file; where the group cannot be
// kept, the new file's group gets nothing (no group bits, an empty group::
// entry). A new file gets what a file created with mode 0666 in the folder
// gets (its default ACL, or the umask). An append-only folder refuses an
// existing target before anything is named. Every signal whose default
// ends the program removes the temporary file; a file size limit fails the
// save ("Disk full") instead of ending the program, and a reader that goes
// away fails it with "Broken pipe". A socket is refused.
//
// Windows: the temporary file is opened so that no other program can read
// or write it, and is marked for deletion until it is renamed over the
// target through its own handle: Windows removes it however the program
// ends, as it removes a scratch file for content by name. The target's
// folder is held open, without letting it be moved or deleted, from the
// moment it is found, and the rename goes by that handle. A read-only target is refused, whoever
// saves; a disk file whose identity cannot be read is refused as a possible source. Names are UTF-8
// and are opened with the wide calls. Device names ("NUL", "NUL:", "CON", "\\.\pipe\name") are
// written through.
class SaveFile {
 public:
  // Finds the target that fileName names now and opens what the content
  // goes to.
  SaveFile(const std::string& fileName, const SaveFileOptions& options = {},
           FileOps& ops = SystemFileOps());
  // A save through the open descriptor fd (standard output, say), which
  // stays open; name stands for it in messages.
  SaveFile(int fd, const std::string& name, const SaveFileOptions& options = {},
           FileOps& ops = SystemFileOps());
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  ~SaveFile();

  // Whether the target is a terminal.
  bool ToTerminal() const;

  // Appends the bytes to the content.
  void Write(const char* data, std::size_t size);
  void Write(std::string_view text) { Write(text.data(), text.size()); }

  // A file name by which a library that writes whole files by name may
  // write the content instead of Write(): the temporary file itself where
  // the system can name it, else a private scratch file that Commit()
  // copies through. Only one of Write() and ContentName() is used. On
  // Windows it is always a scratch file, which the save holds open with a
  // handle that deletes it when closed: whoever opens it must share it for
  // deletion (FILE_SHARE_DELETE).
  std::string ContentName();

  // Puts the content in the target's place.
  void Commit();

 private:
  // Finds the target (a name, or the descriptor fd) and opens what the
  // content goes to.
  void Start(std::optional<int> fd);
  // Raises ESameFileError when the target is now the source.
  void CheckNotSource();

  const std::string name_;
  const std::optional<SourceFile> source_;
  std::unique_ptr<SaveSystem> system_;
  bool replacing_ = false;  // through a temporary file
  bool byName_ = false;     // ContentName() was asked for
  bool throughScratch_ = false;
  std::uint64_t written_ = 0;
};

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file a save opens becomes one of them, where whatever
// writes to "standard error" would write into the saved file. Programs call
// it first thing. It remembers which were closed: a save through one of
// them then fails ("standard output is closed", EStandaloneError), where
// its content would go to /dev/null. (Windows saves through handles, which
// never become standard descriptors: there it does nothing.)
void OpenStandardDescriptors();

// Writes all of text through the open descriptor fd (a program's help to
// standard output, say), in binary: bytes as they are. Raises EInOutError.
void WriteText(int fd, std::string_view text);

}  // namespace tablora
