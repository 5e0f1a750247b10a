// Saving a file safely: the content goes to a private temporary file beside
// the target and replaces the target only once it is complete. The save
// knows nothing of the content; a format writes bytes into it, as into any
// ContentSink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "tablora/content_sink.h"
#include "tablora/source_file.h"

namespace tablora {

// What Tablora finds wrong itself, where no system call failed: the codes
// of its own category (InOutCategory(), "tablora"), beside the system's.
enum class InOutErrc {
  kSameFile = 1,   // the target is the file the content was read from
  kReplaced,       // the target was replaced while it was compared with it
  kIncomplete,     // what was written is not all that was meant
  kReaderStopped,  // a stream's reader took nothing more in the time allowed
  kNoReader,       // a FIFO that no program reads
  kSocket,         // a socket, which cannot be opened as a file
  kTerminal,       // content that is not for a terminal
  kClosed,         // a standard descriptor that was closed when the program started
  kTooLarge,       // content larger than its format holds
  kLibraryFailed,  // a library that writes the content failed without a system's error
  kNoMemory,       // too little memory for the content, or to make it
  kTooManySaves,   // more saves at once than an interrupt can clean up after
};
const std::error_category& InOutCategory();
std::error_code make_error_code(InOutErrc code);

// The system's error code as a std::error_code: an errno value on POSIX
// systems, a GetLastError() value on Windows, in std::system_category().
std::error_code SystemError(int code);

// A failed file operation, with its error code and a short text for the
// user, such as "File access denied" or "I/O error 40 (Too many levels of
// symbolic links)". Where the system failed, the code is the system's
// (SystemError); where Tablora found the fault itself, it is Tablora's
// (InOutErrc), so that neither is taken for the other on any system.
class EInOutError : public std::runtime_error {
 public:
  // With the user's text for code (InOutErrorText).
  explicit EInOutError(std::error_code code);
  // For failures that have a better text than their code's.
  EInOutError(std::error_code code, const std::string& text);
  const std::error_code& Code() const noexcept { return code_; }

 private:
  std::error_code code_;
};

// A failure whose text is the whole message, since it is not the target's
// or names the target itself: "standard output is closed".
class EStandaloneError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

// The user's text for an error code: Tablora's own words for the system's
// common codes ("File access denied", "Disk full", ...), else "I/O error N"
// with the system's words for it; the words of Tablora's own codes.
std::string InOutErrorText(const std::error_code& code);

// A save whose target is the source. The text names both, and says what
// the source is in the words of its SourceFile's description, for example
// Cannot save to "copy.idd": it is "in.idd", the file the table was read from
class ESameFileError : public EInOutError {
 public:
  ESameFileError(const std::string& target, const std::string& source,
                 const std::string& description);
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
  // Whether the content of a stream or a descriptor is held in memory and
  // written through only at Commit(), so that it can be gone over
  // (WriteAt, ReadAt) and checked first, and nothing of a failed save
  // reaches the reader: for a format that completes what it wrote. Else
  // (CSV) it streams as it is written.
  bool holdStreamContent = false;
};

class FileOps;
class SaveSystem;

// One save, in three steps: the constructor finds the target, Write() and
// WriteAt() give the content, and Commit() puts it in place. A save that is not committed changes
// nothing and leaves nothing behind. Every step raises EInOutError; the object is then done with
// and only to be destroyed.
//
// The contract, on every system:
//
// - The target is never truncated first. A regular file (new, or existing) is
//   replaced by a new file: the content goes to a temporary file beside it that
//   no other user can open, is flushed to the disk and checked to be complete,
//   takes the old file's access, and is then renamed over it. On any failure the
//   old file stays as it was, or the name stays free, and the temporary file is
//   removed. Other hard links of the old file keep the old content. Not kept
//   from the old file: its times, and what is not access (capabilities and other
//   system attributes, file flags).
// - A target that is the source, under whatever name or link, is refused
//   (ESameFileError): the file the content was read from, or the file that the
//   source's name names at that moment, as their identities show; and, since
//   identities do not show every alias, an existing regular file that holds
//   exactly the bytes read (it is read only when its size is theirs, and without
//   changing its access time where the saver owns it), or that cannot be read
//   when its size is theirs ("Cannot tell whether it is the input file"). On
//   Windows also a target whose final path is, in any case, the one of the file
//   that the source's name names; an identity of device 0 counts there only with
//   the bytes. It is checked before anything is opened for writing and again
//   immediately before the rename; only the moment between that check and the
//   rename is left.
// - An existing file that the process may not write is refused ("File access
//   denied"), though a rename alone would replace it. The check opens nothing
//   for writing and changes none of the file's times.
// - Devices, FIFOs, pipes and the names of open descriptors are written through,
//   directly: they cannot be replaced by renaming. A descriptor opened for
//   appending is appended to, and a deleted file's descriptor is written too. A
//   FIFO without a reader fails at once instead of waiting. Content held for
//   them (holdStreamContent) is written only by Commit(), whole.
// - Access never widens: the temporary file is its owner's alone while it is
//   written, and takes the target's access just before it is named.
// - An interrupt that ends the program while a save runs removes the temporary
//   file first.
//
// POSIX systems: the path is walked one name at a time through descriptors. In
// a sticky folder that its group or everybody may write to, a symbolic link, a
// file or a FIFO that neither the saver nor the folder's owner owns is refused
// with "File access denied", root included: the link is not followed, the file
// or FIFO neither written into nor replaced (the kernel's protection of shared
// folders, which follows links refused only in folders that everybody may write
// to, applied to the group's too). A name in the folder of this process's
// descriptors (/dev/fd/N, /proc/self/fd/N, any spelling, any link) is that
// descriptor; without /proc, /dev/stdin, /dev/stdout, /dev/stderr and /dev/fd/N
// as they are still are. The temporary file has no name while it is written
// where the file system allows that (O_TMPFILE): a new target is then linked in
// under its own name at once, and kill -9 can leave a hidden name
// (.NAME.XXXXXX) behind only in the moment before an existing target is renamed
// over; elsewhere it is named from the start, readable by its owner alone. A
// temporary file that a failure leaves after it took the old file's access is
// made private again before it is removed. It has mode 0600 and no ACL while
// written; then it takes the old file's permission bits (never set-user-ID,
// set-group-ID or sticky), ACL and user extended attributes and, where the
// process may set them, its owner and group, all read from the old file at that
// moment, so that a change made to it meanwhile is kept (where the ACL cannot
// be kept, the group's bits are the owning group's entry, never the mask).
// Access never goes to someone new: where the owner cannot be kept, the saver,
// who owns the new file, gets as its owner what it could do with the old file;
// where the group cannot be kept, the new file's group gets nothing (no group
// bits, an empty group:: entry). A new file gets what a file created with mode
// 0666 in the folder gets (its default ACL, or the umask). An append-only
// folder refuses an existing target before anything is named. Every signal
// whose default ends the program removes the temporary file; a file size limit
// fails the save ("Disk full") instead of ending the program, and a reader that
// goes away fails it with "Broken pipe". A socket is refused.
//
// Windows: the temporary file is opened so that no other program can read or
// write it, and is marked for deletion until it is renamed over the target
// through its own handle: Windows removes it however the program ends. The target's folder is held
// open, without letting it be moved or deleted, from the moment it is found, and the rename goes by
// that handle. Just before the rename, a new file that replaces one takes that file's security
// descriptor as it is then: its DACL entry for entry, protected from inheritance or not as it was,
// and its owner and group where the process may set them (giving a file away takes the privilege to
// restore files; else the saver, who made the new file, owns it). A file new in
// its folder gets what Windows gives every new file there; a volume that keeps
// no security (FAT) has none to take. (Wine keeps no security descriptor: it
// turns a DACL into the file's Unix permission bits and back, so there what the
// old file's DACL gave its owner and everybody is kept, and nothing else.) A
// read-only target is refused, whoever saves; a disk file whose identity cannot
// be read is refused as a possible source. Names are UTF-8 and are opened with
// the wide calls. Device names ("NUL", "NUL:", "CON", "\\.\pipe\name") are
// written through.
//
// The page in the browser (WebAssembly) has no files of the user's and no
// SaveFile: it writes its content into a MemorySink of its own, and offers
// it to the user once it is complete.
//
// Where each guarantee is kept, in save/src/: the policy's step in
// save_file.cpp, then each system's part (in the file of the concern, one
// per system: *_posix.cpp, *_windows.cpp).
//
//   guarantee                        SaveFile          each system's part
//   -------------------------------  ----------------  ----------------------------------------
//   the target as its path leads,    Start             FindTarget, CheckNotPlanted (target_path)
//   shared folders' rules
//   never the source                 CheckNotSource,   IdentityNow, IdentityOfPath, SameFinalPath,
//                                    ReadsAs           TargetHolds (save_system)
//   not written, not replaced        Start             CheckReplaceable (save_system)
//   devices, descriptors through     Start             UseDescriptor, OpenStream (save_system),
//                                                      OpenDevice (target_path_windows)
//   never truncated: a private       Start, Commit     PrivateFile (private_file_posix),
//   temporary file beside it                           TemporaryFile (private_file_windows)
//   complete on the disk             Commit            Flush (save_system)
//   access taken over, never         Commit            TakeOverAccess, TakeOverNewAccess
//   widened                                            (access_posix), TakeOverSecurity
//                                                      (access_windows)
//   checked again, then renamed      Commit            PrivateFile::Rename,
//                                                      TemporaryFile::RenameTo (private_file)
//   nothing left on a failure        ~SaveFile         ~PrivateFile, ~TemporaryFile
//   nothing left on an interrupt     -                 InterruptGuard, RegisteredRemoval,
//                                                      RegisterTemporary (interruption)
//   gone over before it is written   WriteAt, ReadAt,  WriteAt, ReadAt (save_system); a stream's
//                                    Commit            content held in a MemorySink
class SaveFile final : public ContentSink {
 public:
  // Finds the target that fileName names now and opens what the content
  // goes to.
  explicit SaveFile(const std::string& fileName, const SaveFileOptions& options = {});
  // A save through the open descriptor fd (standard output, say), which
  // stays open; name stands for it in messages.
  SaveFile(int fd, const std::string& name, const SaveFileOptions& options = {});
  // The same through the system calls of ops (tablora/file_ops.h), which
  // tests put in between.
  SaveFile(const std::string& fileName, const SaveFileOptions& options, FileOps& ops);
  SaveFile(int fd, const std::string& name, const SaveFileOptions& options, FileOps& ops);
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  ~SaveFile();

  // Whether the target is a terminal.
  bool ToTerminal() const;

  // Appends the bytes to the content.
  using ContentSink::Write;
  void Write(const char* data, std::size_t size) override;
  // Go over the content written: in the temporary file, or where the
  // content is held (holdStreamContent). Content written through to a
  // stream as it came cannot be (std::logic_error).
  void WriteAt(std::uint64_t offset, const char* data, std::size_t size) override;
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t room) override;
  std::uint64_t Size() const override { return written_; }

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
  const bool holdStreamContent_;
  bool replacing_ = false;            // through a temporary file
  std::unique_ptr<MemorySink> held_;  // a stream's content, until Commit()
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

template <>
struct std::is_error_code_enum<tablora::InOutErrc> : std::true_type {};
