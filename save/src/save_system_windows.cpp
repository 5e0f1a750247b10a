// Saving on Windows: the primitives of save_system.h, through the calls of
// FileOps.
//
// The temporary file is opened so that no other process can open it for
// reading or writing (share mode FILE_SHARE_DELETE only), and marked for
// deletion at once: if the program ends before the rename, however it
// ends, Windows removes the file with its last handle. Just before the
// rename the mark is taken off, and the rename is made through the same
// handle, so that no other file can take its place in between.
//
// The target's folder is held open from the moment it is found until the
// save ends, without sharing its deletion: no other program can move it,
// or put another folder in its place, and the rename goes by that handle
// instead of by a path, so the table lands in the folder that was
// checked.
//
// File names are UTF-8 here, as everywhere in Tablora, and are turned into
// UTF-16 for Windows' wide calls: any name opens, whatever the code page.
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "save_system.h"
#include "tablora/file_ops.h"
#include "tablora/save_file.h"
#include "tablora/scratch_folder.h"
#include "tablora/winsys.h"

namespace tablora {
namespace {

// The size of the pieces handed to WriteFile.
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

[[noreturn]] void Fail(DWORD code) { throw EInOutError(static_cast<int>(code)); }
[[noreturn]] void FailLast() { Fail(GetLastError()); }

// Names in UTF-8, as Tablora has them, and in UTF-16, as Windows takes
// them: a name that is not UTF-8 is an invalid name. (Back in UTF-8, an
// unpaired surrogate becomes U+FFFD: winsys::Utf8.)
std::wstring Widen(std::string_view text) {
  std::optional<std::wstring> wide = winsys::Utf16IfValid(text);
  if (!wide) Fail(ERROR_INVALID_NAME);  // not UTF-8
  return std::move(*wide);
}

// Closes through FileOps, the tests' seam.
struct FileOpsCloser {
  FileOps* ops = nullptr;
  BOOL operator()(HANDLE handle) const { return ops->Close(handle); }
};

// An open handle, closed through FileOps when it goes out of scope unless
// Close() or Discard() closed it already.
using Handle = winsys::UniqueHandle<FileOpsCloser>;

Handle Owned(FileOps& ops, HANDLE handle) { return Handle(handle, FileOpsCloser{&ops}); }

// Closes handle and checks that: the handle is gone after a failed close
// too, so it is never closed twice.
void Close(Handle& handle) {
  if (!handle.Close()) FailLast();
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

BY_HANDLE_FILE_INFORMATION InformationOrFail(FileOps& ops, HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!ops.Information(file, &info)) FailLast();
  return info;
}

// ---------------------------------------------------------------------------
// Ctrl+C and Ctrl+Break

// The temporary file that a console interrupt must remove, if any. The
// lock keeps the handler and the rename apart: the handler that got it
// first wins, and the handler keeps it, so that the save stops where it is
// while the program ends. (A scratch file needs nothing: it goes with its
// handle.)
struct PendingRemoval {
  std::mutex lock;
  HANDLE file = INVALID_HANDLE_VALUE;
};
PendingRemoval pendingRemoval;

bool MarkForDeletion(FileOps& ops, HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ops.SetInformation(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

BOOL WINAPI RemoveTemporaryFileAndEnd(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  pendingRemoval.lock.lock();  // never given back: the program ends
  if (pendingRemoval.file != INVALID_HANDLE_VALUE)
    MarkForDeletion(SystemFileOps(), pendingRemoval.file, true);
  // Windows' own handling follows, which ends the program; the file goes
  // with its handle.
  return FALSE;
}

// Installs the handler for the time of one save.
class InterruptGuard {
 public:
  InterruptGuard() : installed_(SetConsoleCtrlHandler(RemoveTemporaryFileAndEnd, TRUE) != FALSE) {}
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard() {
    if (installed_) SetConsoleCtrlHandler(RemoveTemporaryFileAndEnd, FALSE);
  }

 private:
  bool installed_;
};

// ---------------------------------------------------------------------------
// Writing

void WriteAll(FileOps& ops, HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, kWriteBufferSize));
    DWORD written = 0;
    if (!ops.Write(file, data, piece, &written)) FailLast();
    // A write that makes no progress would otherwise loop for ever.
    if (written == 0) Fail(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
}

// ---------------------------------------------------------------------------
// Finding the target

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The device that the last name of path names, in capitals ("NUL"), if it
// is one of the names that Windows gives its devices in every folder:
// "NUL", "CON", "COM1", ... also with an extension ("nul.csv"), trailing
// spaces or a trailing colon ("NUL:", "aux:"); empty otherwise.
std::wstring DosDeviceOf(const std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && (path[end - 1] == L' ' || path[end - 1] == L':')) --end;
  std::size_t start = end;
  while (start > 0 && !IsSeparator(path[start - 1]) && path[start - 1] != L':') --start;
  std::wstring base = path.substr(start, std::min(path.find(L'.', start), end) - start);
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(towupper(c));
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices)
    if (base == device) return base;
  if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
      base[3] >= L'1' && base[3] <= L'9')
    return base;
  return {};
}

// Whether path is in Windows' device namespace: "\\.\pipe\name",
// "\\.\NUL", ...
bool InDeviceNamespace(const std::wstring& path) {
  return path.size() > 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'.' &&
         IsSeparator(path[3]);
}

// Whether path names a named pipe ("\\.\pipe\name", "\\?\PIPE\name"):
// opening one, even only to look at it, connects to its server and can use
// up the server's only connection.
bool NamesPipe(const std::wstring& path) {
  if (path.size() < 9 || !IsSeparator(path[0]) || !IsSeparator(path[1]) ||
      (path[2] != L'.' && path[2] != L'?') || !IsSeparator(path[3]) || !IsSeparator(path[8]))
    return false;
  std::wstring first = path.substr(4, 4);
  for (wchar_t& c : first) c = static_cast<wchar_t>(towupper(c));
  return first == L"PIPE";
}

// Paths of any length: the buffer grows to what the call asks for.
std::wstring FullPath(FileOps& ops, const std::wstring& path) {
  std::optional<std::wstring> full = winsys::GrownPath(
      [&](wchar_t* buffer, DWORD size) { return ops.FullPath(path.c_str(), size, buffer); });
  if (!full) FailLast();
  return std::move(*full);
}

// The path of the file open as file, with every link and junction on the
// way resolved, as Windows resolved them to open it.
std::wstring FinalPath(FileOps& ops, HANDLE file) {
  std::optional<std::wstring> path = winsys::GrownPath([&](wchar_t* buffer, DWORD size) {
    return ops.FinalPath(file, buffer, size, FILE_NAME_NORMALIZED);
  });
  if (!path) FailLast();
  return std::move(*path);
}

// The target of a save: a full path, and what is there now.
struct TargetInfo {
  std::wstring path;  // links resolved, when the file exists
  std::optional<BY_HANDLE_FILE_INFORMATION> existing;
};

// Opens nothing for writing: only looks at what the path names now.
TargetInfo FindTarget(FileOps& ops, const std::wstring& wide) {
  TargetInfo target{FullPath(ops, wide), std::nullopt};
  // A name that ends with a separator names a folder.
  const bool folderName = IsSeparator(target.path.back());
  const HANDLE file = ops.Create(target.path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND || folderName) Fail(error);
    return target;
  }
  const Handle looked = Owned(ops, file);
  target.existing = InformationOrFail(ops, file);
  if (target.existing->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Fail(ERROR_ACCESS_DENIED);
  target.path = FinalPath(ops, file);
  return target;
}

// ---------------------------------------------------------------------------
// Writing to a device

// Devices ("NUL", "CON", "\\.\pipe\name") cannot be replaced by renaming:
// they are opened and written. Nothing, having opened nothing, when the
// name turns out to stand for a file on a disk, existing or not.
std::optional<Handle> OpenDevice(FileOps& ops, const std::wstring& path) {
  const HANDLE file =
      ops.Create(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) {
    // Newer Windows no longer takes "nul.csv" and the like for devices: such
    // a name is then a new file like any other.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && !InDeviceNamespace(path)) return std::nullopt;
    FailLast();
  }
  Handle device = Owned(ops, file);
  if (ops.Type(file) == FILE_TYPE_DISK) return std::nullopt;
  return device;
}

// ---------------------------------------------------------------------------
// Replacing a regular file

// The temporary file that becomes the target: a hidden-style name beside it
// (".out.csv.a8Zk3q"), open for this process alone and marked for deletion
// until it is renamed over the target.
class TemporaryFile {
 public:
  TemporaryFile(FileOps& ops, const std::wstring& target) : ops_(ops) {
    std::size_t nameStart = target.size();
    while (nameStart > 0 && !IsSeparator(target[nameStart - 1])) --nameStart;
    const std::wstring folder = target.substr(0, nameStart);
    const std::string base = winsys::Utf8(target.substr(nameStart));
    // Made, marked and registered under the lock, so that an interrupt
    // finds either no file or a marked one.
    const std::lock_guard<std::mutex> guard(pendingRemoval.lock);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      std::wstring name = folder + Widen(TemporaryNameFor(base));
      const HANDLE file = ops_.Create(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
      if (file != INVALID_HANDLE_VALUE) {
        handle_ = Owned(ops_, file);
        name_ = std::move(name);
        break;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) FailLast();
    }
    if (!handle_.IsOpen()) FailLast();
    if (!MarkForDeletion(ops_, handle_.Get(), true)) {
      const DWORD error = GetLastError();
      Remove();
      Fail(error);
    }
    pendingRemoval.file = handle_.Get();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!handle_.IsOpen()) return;
    {
      const std::lock_guard<std::mutex> guard(pendingRemoval.lock);
      pendingRemoval.file = INVALID_HANDLE_VALUE;
    }
    if (!committed_ && !MarkForDeletion(ops_, handle_.Get(), true)) Remove();
    handle_.Discard();
  }

  HANDLE Get() const { return handle_.Get(); }

  // Puts the file in the target's place: name in the open folder, which
  // the rename goes by and not by a path that could lead elsewhere by now.
  // (ntdll's call: kernel32's refuses a folder that is a drive's root
  // under Wine.)
  void RenameTo(HANDLE folder, const std::wstring& name) {
    const std::size_t nameSize = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(
        std::max(sizeof(FILE_RENAME_INFORMATION),
                 offsetof(FILE_RENAME_INFORMATION, FileName) + nameSize + sizeof(wchar_t)));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameSize);
    std::memcpy(rename->FileName, name.c_str(), nameSize + sizeof(wchar_t));
    {
      const std::lock_guard<std::mutex> guard(pendingRemoval.lock);
      if (!MarkForDeletion(ops_, Get(), false)) FailLast();
      if (!ops_.SetInformationNt(Get(), rename, static_cast<ULONG>(buffer.size()),
                                 FileRenameInformation)) {
        const DWORD error = GetLastError();
        if (!MarkForDeletion(ops_, Get(), true)) Remove();
        Fail(error);
      }
      committed_ = true;
      pendingRemoval.file = INVALID_HANDLE_VALUE;
    }
    // The file is in place: a failed close changes nothing of that.
    handle_.Discard();
  }

 private:
  // Where the mark cannot be set, the file is deleted by its name, which
  // the open handle allows (FILE_SHARE_DELETE), then closed.
  void Remove() {
    ops_.Delete(name_.c_str());
    handle_.Discard();
  }

  FileOps& ops_;
  Handle handle_;
  std::wstring name_;
  bool committed_ = false;
};

// A scratch file in the temporary folder, for a library that writes whole
// files by name. It is made with a handle that deletes it when closed, so
// that it goes however the program ends; whoever opens it by name must
// share it for deletion (FILE_SHARE_DELETE).
class ScratchFile {
 public:
  explicit ScratchFile(FileOps& ops) {
    const std::optional<std::wstring> temporary =
        winsys::GrownPath([&](wchar_t* buffer, DWORD size) { return ops.TempPath(size, buffer); });
    if (!temporary) FailLast();
    const std::wstring& folder = *temporary;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !handle_.IsOpen(); ++attempt) {
      std::wstring name = folder + Widen(TemporaryNameFor("tablora"));
      const HANDLE file =
          ops.Create(name.c_str(), GENERIC_READ | DELETE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
      if (file != INVALID_HANDLE_VALUE) {
        handle_ = Owned(ops, file);
        name_ = std::move(name);
      } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
        FailLast();
      }
    }
    if (!handle_.IsOpen()) FailLast();
  }

  HANDLE Get() const { return handle_.Get(); }
  std::string Name() const { return winsys::Utf8(name_); }

 private:
  Handle handle_;
  std::wstring name_;
};

// Whether info is of a file, not a folder, of size bytes.
bool IsFileOfSize(const BY_HANDLE_FILE_INFORMATION& info, std::uint64_t size) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow) == size;
}

HANDLE HandleOf(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) Fail(ERROR_INVALID_HANDLE);
  return handle;
}

// ---------------------------------------------------------------------------
// The primitives

class WindowsSaveSystem final : public SaveSystem {
 public:
  explicit WindowsSaveSystem(FileOps& ops) : ops_(ops) {}

  Target Find(const std::string& fileName) override {
    if (fileName.empty()) Fail(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = Widen(fileName);
    const std::wstring dosDevice = DosDeviceOf(wide);
    if (InDeviceNamespace(wide) || !dosDevice.empty()) {
      // "NUL:" is the device NUL, as "NUL" is: Windows takes the colon
      // from a device's name, Wine does not; the device's own name opens
      // on both.
      const std::size_t last = wide.find_last_not_of(L' ');
      const bool colon = last != std::wstring::npos && wide[last] == L':';
      const std::wstring deviceName = colon ? L"\\\\.\\" + dosDevice : wide;
      if (std::optional<Handle> device = OpenDevice(ops_, deviceName)) {
        device_ = std::move(*device);
        sink_ = device_.Get();
        return Target::kStream;
      }
    }
    target_ = FindTarget(ops_, wide);
    HoldFolder();
    return target_.existing ? Target::kFile : Target::kNew;
  }

  Target UseDescriptor(int fd) override {
    sink_ = HandleOf(fd);
    return Target::kDescriptor;
  }

  // Devices, pipes and consoles may have no file information: they are
  // never the source. A file on a disk whose identity cannot be read could
  // be, and is refused (Wine cannot read it for a handle that a Linux
  // shell redirected to a file).
  std::optional<FileIdentity> IdentityNow() override {
    if (sink_ != INVALID_HANDLE_VALUE && !temporary_) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (ops_.Information(sink_, &info)) return IdentityOf(info);
      const DWORD error = GetLastError();
      const DWORD type = ops_.Type(sink_);
      if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return std::nullopt;
      throw EInOutError(static_cast<int>(error), "Cannot tell whether it is the input file: " +
                                                     InOutErrorText(static_cast<int>(error)));
    }
    return IdentityOfWide(target_.path);
  }

  // A pipe's name is not opened: that could use up a server's only
  // connection.
  std::optional<FileIdentity> IdentityOfPath(const std::string& path) override {
    const std::wstring wide = Widen(path);
    if (NamesPipe(wide)) return std::nullopt;
    return IdentityOfWide(FullPath(ops_, wide));
  }

  // Windows' final paths, compared as Windows compares names, without
  // regard to case: the name of a file through another spelling that the
  // file system takes for the same (a case-insensitive volume whose file
  // numbers differ by spelling) shows there.
  bool SameFinalPath(const std::string& path) override {
    const std::optional<std::wstring> target = TargetFinalPath();
    if (!target) return false;
    const std::wstring wide = Widen(path);
    if (NamesPipe(wide)) return false;
    const std::optional<Handle> source = Look(FullPath(ops_, wide));
    if (!source) return false;
    const std::wstring named = FinalPath(ops_, source->Get());
    return CompareStringOrdinal(target->data(), static_cast<int>(target->size()), named.data(),
                                static_cast<int>(named.size()), TRUE) == CSTR_EQUAL;
  }

  // The target as it is now: what is open, or the file at its path in the
  // held folder. A disk file of content's size is opened to be read.
  bool TargetHolds(std::span<const std::uint8_t> content) override {
    if (content.empty()) return false;
    std::wstring path = target_.path;
    if (sink_ != INVALID_HANDLE_VALUE && !temporary_) {
      if (ops_.Type(sink_) != FILE_TYPE_DISK) return false;
      if (!IsFileOfSize(InformationOrFail(ops_, sink_), content.size())) return false;
      path = FinalPath(ops_, sink_);
    } else {
      const std::optional<Handle> looked = Look(path);
      if (!looked || !IsFileOfSize(InformationOrFail(ops_, looked->Get()), content.size()))
        return false;
    }
    const HANDLE opened = ops_.Create(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (opened == INVALID_HANDLE_VALUE) FailCannotTell(static_cast<int>(GetLastError()));
    const Handle file = Owned(ops_, opened);
    if (!IsFileOfSize(InformationOrFail(ops_, opened), content.size())) return false;
    return ReadsAs(content, [&](std::uint8_t* into, std::size_t room) -> std::size_t {
      DWORD got = 0;
      if (!ops_.Read(opened, into,
                     static_cast<DWORD>(std::min<std::size_t>(room, kWriteBufferSize)), &got))
        FailCannotTell(static_cast<int>(GetLastError()));
      return got;
    });
  }

  // A console. NUL, a serial port or a printer is a device of characters
  // too, but only a console has a console mode.
  bool TargetIsTerminal() override {
    DWORD mode = 0;
    return !temporary_ && sink_ != INVALID_HANDLE_VALUE && ops_.Type(sink_) == FILE_TYPE_CHAR &&
           GetConsoleMode(sink_, &mode);
  }

  // A read-only file is not replaced, whoever asks: a rename would replace
  // it. Opening it for deletion, as the rename will, finds a file that
  // another program holds open without letting it go, or that this user
  // may not remove. Nothing is opened for writing and no time changes.
  void CheckReplaceable() override {
    if (target_.existing->dwFileAttributes & FILE_ATTRIBUTE_READONLY) Fail(ERROR_ACCESS_DENIED);
    const HANDLE file =
        ops_.Create(target_.path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE) FailLast();
    Owned(ops_, file).Discard();
  }

  void OpenStream() override {}  // Find() opened the device already

  std::optional<FileIdentity> IdentityOfWide(const std::wstring& path) {
    const std::optional<Handle> looked = Look(path);
    if (!looked) return std::nullopt;
    return IdentityOf(InformationOrFail(ops_, looked->Get()));
  }

  // What path names now, opened only to be looked at; nothing where
  // nothing is.
  std::optional<Handle> Look(const std::wstring& path) {
    const HANDLE file = ops_.Create(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
      Fail(error);
    }
    return Owned(ops_, file);
  }

  // The final path of the target now: of what is open, when it is a file
  // on a disk whose path Windows tells (Wine tells none for some handles
  // that a Linux shell redirected: their bytes still decide), or of the
  // file at its path; nothing where there is none.
  std::optional<std::wstring> TargetFinalPath() {
    if (sink_ != INVALID_HANDLE_VALUE && !temporary_) {
      if (ops_.Type(sink_) != FILE_TYPE_DISK) return std::nullopt;
      try {
        return FinalPath(ops_, sink_);
      } catch (const EInOutError&) {
        return std::nullopt;
      }
    }
    const std::optional<Handle> looked = Look(target_.path);
    if (!looked) return std::nullopt;
    return FinalPath(ops_, looked->Get());
  }

  void CreateTemporary() override {
    temporary_.emplace(ops_, target_.path);
    sink_ = temporary_->Get();
  }

  void Write(const char* data, std::size_t size) override { WriteAll(ops_, sink_, data, size); }

  // The temporary file is open for this process alone, under no name that
  // a library could open.
  std::optional<std::string> TemporaryName() override { return std::nullopt; }

  // A failure there is the temporary folder's, and names it.
  std::string CreateScratch() override {
    try {
      scratch_.emplace(ops_);
    } catch (const EInOutError& error) {
      std::wstring folder = winsys::GrownPath([&](wchar_t* buffer, DWORD size) {
                              return ops_.TempPath(size, buffer);
                            }).value_or(std::wstring());
      if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
      throw EScratchFolderError(folder.empty() ? "%TEMP%" : winsys::Utf8(folder),
                                error.ErrorCode());
    }
    return scratch_->Name();
  }

  std::uint64_t CopyScratch() override {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
    std::uint64_t copied = 0;
    for (;;) {
      DWORD length = 0;
      if (!ops_.Read(scratch_->Get(), buffer.get(), static_cast<DWORD>(kWriteBufferSize), &length))
        FailLast();
      if (length == 0) break;
      Write(buffer.get(), length);
      copied += length;
    }
    scratch_.reset();
    return copied;
  }

  void Flush(std::uint64_t size) override {
    if (!ops_.Flush(sink_)) FailLast();
    if (size == kUncounted) return;
    const BY_HANDLE_FILE_INFORMATION info = InformationOrFail(ops_, sink_);
    if ((std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow) != size)
      throw EInOutError(ERROR_WRITE_FAULT, "The file written is not complete");
  }

  // The new file has the access that Windows gives every new file in the
  // folder (the folder's inheritable entries); a replaced file's own
  // entries are not copied.
  void TakeOverAccess() override {}

  void Rename() override { temporary_->RenameTo(folder_.Get(), name_); }

  void Finish() override {
    if (device_.IsOpen()) Close(device_);
  }

 private:
  FileOps& ops_;
  const InterruptGuard interruptGuard_;
  // Opens the target's folder and holds it for the whole save, shared for
  // reading and writing but not for deleting: no other program can move
  // it or put another folder in its place until the rename, which goes by
  // this handle. From here on the target's path is the held folder's.
  void HoldFolder() {
    std::size_t nameStart = target_.path.size();
    while (nameStart > 0 && !IsSeparator(target_.path[nameStart - 1])) --nameStart;
    name_ = target_.path.substr(nameStart);
    const std::wstring folder = target_.path.substr(0, nameStart);
    const HANDLE file =
        ops_.Create(folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) FailLast();
    folder_ = Owned(ops_, file);
    std::wstring held = FinalPath(ops_, file);
    if (!IsSeparator(held.back())) held.push_back(L'\\');
    target_.path = held + name_;
  }

  TargetInfo target_;
  Handle folder_;      // the target's, held
  std::wstring name_;  // the target's name in it
  Handle device_;
  std::optional<TemporaryFile> temporary_;
  std::optional<ScratchFile> scratch_;
  HANDLE sink_ = INVALID_HANDLE_VALUE;  // where Write() writes
};

}  // namespace

std::unique_ptr<SaveSystem> MakeSaveSystem(FileOps& ops, int) {
  return std::make_unique<WindowsSaveSystem>(ops);
}

// The file index of a volume without a serial number may recur on another.
bool IdentityIsUnique(const FileIdentity& identity) { return identity.device != 0; }

std::optional<FileIdentity> FileIdentity::OfPath(const std::string& path) {
  const std::optional<std::wstring> utf16 = winsys::Utf16IfValid(path);
  if (!utf16) return std::nullopt;
  const std::wstring& wide = *utf16;
  // HDFlib reads a pipe: its connection is left for that read.
  if (NamesPipe(wide)) return std::nullopt;
  const winsys::Handle file(CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsOpen()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.Get(), &info)) return std::nullopt;
  return IdentityOf(info);
}

std::optional<FileIdentity> FileIdentity::OfDescriptor(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
    return std::nullopt;
  return IdentityOf(info);
}

void OpenStandardDescriptors() {}

void WriteText(int fd, std::string_view text) {
  WriteAll(SystemFileOps(), HandleOf(fd), text.data(), text.size());
}

}  // namespace tablora
