// Saving on Windows: the primitives of save_system.h, through the calls of
// FileOps. The target is found as Windows opens it (target_path_windows.cpp)
// and its folder held open from the moment it is found until the save
// ends, without sharing its deletion: no other program can move it, or put
// another folder in its place, and the rename goes by that handle instead
// of by a path, so the file lands in the folder that was checked. What the
// content goes to is a private file (private_file_windows.cpp), which a
// console interrupt leaves to Windows to remove (interruption_windows.cpp).
//
// File names are UTF-8 here, as everywhere in Tablora, and are turned into
// UTF-16 for Windows' wide calls: any name opens, whatever the code page.
#include <io.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "access_windows.h"
#include "handles_windows.h"
#include "interruption_windows.h"
#include "private_file_windows.h"
#include "save_system.h"
#include "tablora/file_ops.h"
#include "tablora/save_file.h"
#include "tablora/winsys.h"
#include "target_path_windows.h"

namespace tablora {
namespace {

class WindowsSaveSystem final : public SaveSystem {
 public:
  explicit WindowsSaveSystem(FileOps& ops) : ops_(ops) {}

  Target Find(const std::string& fileName) override {
    if (fileName.empty()) Fail(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = Widen(fileName);
    // A file's path through the device namespace ("\\.\C:\folder\file")
    // is a file's like any other; a device's or a pipe's there is not.
    const bool deviceNamespace = winsys::InDeviceNamespace(wide);
    const std::wstring dosDevice = deviceNamespace ? std::wstring() : DosDeviceOf(wide);
    if (winsys::NamesDeviceOrPipeInNamespace(wide) || !dosDevice.empty()) {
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
    // From here on the target's path is the held folder's.
    folder_ = HoldFolder(ops_, target_, name_);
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
      FailCannotTell(static_cast<int>(error));
    }
    return IdentityOfWide(target_.path);
  }

  // A pipe's name is not opened: that could use up a server's only
  // connection.
  std::optional<FileIdentity> IdentityOfPath(const std::string& path) override {
    const std::wstring wide = Widen(path);
    if (winsys::NamesPipe(wide)) return std::nullopt;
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
    if (winsys::NamesPipe(wide)) return false;
    const std::optional<Handle> source = Look(ops_, FullPath(ops_, wide));
    if (!source || ops_.Type(source->Get()) != FILE_TYPE_DISK) return false;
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
      const std::optional<Handle> looked = Look(ops_, path);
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

  // What is no file on a disk (a FIFO that Wine shows, a device) is never
  // the target's file, and may tell no identity.
  std::optional<FileIdentity> IdentityOfWide(const std::wstring& path) {
    const std::optional<Handle> looked = Look(ops_, path);
    if (!looked || ops_.Type(looked->Get()) != FILE_TYPE_DISK) return std::nullopt;
    return IdentityOf(InformationOrFail(ops_, looked->Get()));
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
    const std::optional<Handle> looked = Look(ops_, target_.path);
    if (!looked) return std::nullopt;
    return FinalPath(ops_, looked->Get());
  }

  void CreateTemporary() override {
    temporary_.emplace(ops_, target_.path);
    sink_ = temporary_->Get();
  }

  void Write(const char* data, std::size_t size) override { WriteAll(ops_, sink_, data, size); }

  // The temporary file's pointer is moved there and back to its end, where
  // Write() appends.
  void WriteAt(std::uint64_t offset, const char* data, std::size_t size) override {
    MoveTo(offset, FILE_BEGIN);
    WriteAll(ops_, sink_, data, size);
    MoveTo(0, FILE_END);
  }

  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t room) override {
    MoveTo(offset, FILE_BEGIN);
    DWORD length = 0;
    if (!ops_.Read(sink_, into, static_cast<DWORD>(std::min<std::size_t>(room, kWriteBufferSize)),
                   &length))
      FailLast();
    MoveTo(0, FILE_END);
    return length;
  }

  std::uint64_t Flush() override {
    if (!ops_.Flush(sink_)) FailLast();
    const BY_HANDLE_FILE_INFORMATION info = InformationOrFail(ops_, sink_);
    return std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  }

  // A new file keeps the access that Windows gives every new file in the
  // folder (the folder's inheritable entries); one that replaces a file
  // takes that file's security descriptor.
  void TakeOverAccess() override {
    if (target_.existing) TakeOverSecurity(ops_, temporary_->Get(), target_.path);
  }

  void Rename() override { temporary_->RenameTo(folder_.Get(), name_); }

  void Finish() override {
    if (device_.IsOpen()) Close(device_);
  }

 private:
  void MoveTo(std::uint64_t offset, DWORD method) {
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!ops_.Seek(sink_, distance, nullptr, method)) FailLast();
  }

  FileOps& ops_;
  const InterruptGuard interruptGuard_;
  TargetInfo target_;
  Handle folder_;      // the target's, held
  std::wstring name_;  // the target's name in it
  Handle device_;
  std::optional<TemporaryFile> temporary_;
  HANDLE sink_ = INVALID_HANDLE_VALUE;  // where Write() writes
};

}  // namespace

std::unique_ptr<SaveSystem> MakeSaveSystem(FileOps& ops, int) {
  return std::make_unique<WindowsSaveSystem>(ops);
}

// The file index of a volume without a serial number may recur on another.
bool IdentityIsUnique(const FileIdentity& identity) { return identity.device != 0; }

void OpenStandardDescriptors() {}

void WriteText(int fd, std::string_view text) {
  WriteAll(SystemFileOps(), HandleOf(fd), text.data(), text.size());
}

}  // namespace tablora
