// The files that a save writes before anything is put in place, on
// Windows (private_file_windows.h).
#include "private_file_windows.h"

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "interruption_windows.h"
#include "save_system.h"

namespace tablora {

TemporaryFile::TemporaryFile(FileOps& ops, const std::wstring& target) : ops_(ops) {
  std::size_t nameStart = target.size();
  while (nameStart > 0 && !IsSeparator(target[nameStart - 1])) --nameStart;
  const std::wstring folder = target.substr(0, nameStart);
  const std::string base = winsys::Utf8(target.substr(nameStart));
  // Made, marked and registered under the lock, so that an interrupt
  // finds either no file or a marked one.
  const std::lock_guard<std::mutex> guard(InterruptLock());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::wstring name = folder + Widen(TemporaryNameFor(base));
    // With what else its security allows: the owner may read and change
    // its DACL (TakeOverSecurity), and give it away where allowed.
    const HANDLE file = ops_.Create(name.c_str(), GENERIC_WRITE | DELETE | MAXIMUM_ALLOWED,
                                    FILE_SHARE_DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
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
  RegisterTemporary(handle_.Get());
}

TemporaryFile::~TemporaryFile() {
  if (!handle_.IsOpen()) return;
  {
    const std::lock_guard<std::mutex> guard(InterruptLock());
    UnregisterTemporary(handle_.Get());
  }
  if (!committed_ && !MarkForDeletion(ops_, handle_.Get(), true)) Remove();
  handle_.Discard();
}

// (ntdll's call: kernel32's refuses a folder that is a drive's root under
// Wine.)
void TemporaryFile::RenameTo(HANDLE folder, const std::wstring& name) {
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
    const std::lock_guard<std::mutex> guard(InterruptLock());
    if (!MarkForDeletion(ops_, Get(), false)) FailLast();
    if (!ops_.SetInformationNt(Get(), rename, static_cast<ULONG>(buffer.size()),
                               FileRenameInformation)) {
      const DWORD error = GetLastError();
      if (!MarkForDeletion(ops_, Get(), true)) Remove();
      Fail(error);
    }
    committed_ = true;
    UnregisterTemporary(Get());
  }
  // The file is in place: a failed close changes nothing of that.
  handle_.Discard();
}

// Where the mark cannot be set, the file is deleted by its name, which
// the open handle allows (FILE_SHARE_DELETE), then closed.
void TemporaryFile::Remove() {
  ops_.Delete(name_.c_str());
  handle_.Discard();
}

}  // namespace tablora
