// The file operations of the running system, on Windows.
#include "tablora/file_ops.h"

#include <algorithm>
#include <optional>
#include <string>

#include "tablora/winsys.h"

namespace tablora {
namespace {

// ntdll's calls, looked up once (winsys::NtdllCall).
using SetInformationFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                FILE_INFORMATION_CLASS);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);
using winsys::NtdllCall;

// Each method passes its arguments to one Win32 call and gives back that call's own answer, so a
// failure is a FALSE, zero or invalid handle with the reason in the thread's last error. Callers
// must read that error before another call replaces it.
class SystemOps final : public FileOps {
 public:
  HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) override {
    // The null security attributes give a new file the default descriptor and keep child processes
    // from inheriting the handle.
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  }
  BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD* read) override {
    return ReadFile(file, buffer, size, read, nullptr);
  }
  BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
    return WriteFile(file, data, size, written, nullptr);
  }
  BOOL Seek(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) override {
    return SetFilePointerEx(file, distance, position, method);
  }
  BOOL Flush(HANDLE file) override { return FlushFileBuffers(file); }
  BOOL Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) override {
    return GetFileInformationByHandle(file, info);
  }
  BOOL SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info,
                      DWORD size) override {
    return SetFileInformationByHandle(file, kind, info, size);
  }
  BOOL SetInformationNt(HANDLE file, void* info, ULONG size, FILE_INFORMATION_CLASS kind) override {
    static const auto setInformation = NtdllCall<SetInformationFileCall>("NtSetInformationFile");
    static const auto statusToError = NtdllCall<StatusToErrorCall>("RtlNtStatusToDosError");
    // Checked before the file is touched: without the translation, a failed status could not be
    // reported as a last error.
    if (!setInformation || !statusToError) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return FALSE;
    }
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = setInformation(file, &status, info, size, kind);
    // NTSTATUS is signed: success and informational codes are zero or more, warnings and errors
    // negative. The native call reports only through this status, so it is translated and stored:
    // 0xC0000022 (access denied) becomes error 5.
    if (result >= 0) return TRUE;
    SetLastError(statusToError(result));
    return FALSE;
  }
  BOOL Close(HANDLE file) override { return CloseHandle(file); }
  DWORD FullPath(const wchar_t* path, DWORD size, wchar_t* buffer) override {
    return GetFullPathNameW(path, size, buffer, nullptr);
  }
  // GetFinalPathNameByHandleW's answer, also where Wine's own call cannot
  // give a long path (winsys::FinalPathName).
  DWORD FinalPath(HANDLE file, wchar_t* buffer, DWORD size, DWORD flags) override {
    const std::optional<std::wstring> path = winsys::FinalPathName(file, flags);
    if (!path) return 0;
    // size counts the terminating null. A path of 10 characters with size 10 returns 11, the size
    // needed, and leaves the buffer alone; with size 11 it is copied and 10 is returned.
    if (path->size() >= size) return static_cast<DWORD>(path->size() + 1);
    std::copy(path->begin(), path->end(), buffer);
    buffer[path->size()] = L'\0';
    return static_cast<DWORD>(path->size());
  }
  DWORD Type(HANDLE file) override { return GetFileType(file); }
  BOOL Delete(const wchar_t* path) override { return DeleteFileW(path); }
  BOOL GetSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                   DWORD size, DWORD* needed) override {
    return GetKernelObjectSecurity(file, what, descriptor, size, needed);
  }
  BOOL SetSecurity(HANDLE file, SECURITY_INFORMATION what,
                   PSECURITY_DESCRIPTOR descriptor) override {
    return SetKernelObjectSecurity(file, what, descriptor);
  }
};

}  // namespace

// The one instance is built on first use and lives until the program exits, so handles that keep a
// pointer to it for closing can rely on it.
FileOps& SystemFileOps() {
  static SystemOps ops;
  return ops;
}

}  // namespace tablora
