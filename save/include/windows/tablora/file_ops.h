// The system calls that saving makes on Windows, every one of them. Tests
// put their own implementation in between to make single calls fail.
#pragma once

// windows.h as every Windows file of Tablora takes it (tablora/winsys.h),
// before winternl.h.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <winternl.h>

namespace tablora {

// Each operation behaves like the Windows call it names: on failure it
// returns INVALID_HANDLE_VALUE or FALSE and sets the last error.
class FileOps {
 public:
  virtual ~FileOps() = default;
  // CreateFileW, without security attributes or template.
  virtual HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                        DWORD flags) = 0;
  // ReadFile, without overlapped.
  virtual BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD* read) = 0;
  // WriteFile, without overlapped.
  virtual BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) = 0;
  // SetFilePointerEx.
  virtual BOOL Seek(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) = 0;
  // FlushFileBuffers.
  virtual BOOL Flush(HANDLE file) = 0;
  // GetFileInformationByHandle.
  virtual BOOL Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) = 0;
  // SetFileInformationByHandle.
  virtual BOOL SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info,
                              DWORD size) = 0;
  // NtSetInformationFile, for what only it does (a rename relative to an
  // open folder): FALSE on failure, with its status turned into the last
  // error as RtlNtStatusToDosError turns it.
  virtual BOOL SetInformationNt(HANDLE file, void* info, ULONG size,
                                FILE_INFORMATION_CLASS kind) = 0;
  // CloseHandle.
  virtual BOOL Close(HANDLE file) = 0;
  // GetFullPathNameW, without the file part.
  virtual DWORD FullPath(const wchar_t* path, DWORD size, wchar_t* buffer) = 0;
  // GetFinalPathNameByHandleW.
  virtual DWORD FinalPath(HANDLE file, wchar_t* buffer, DWORD size, DWORD flags) = 0;
  // GetFileType.
  virtual DWORD Type(HANDLE file) = 0;
  // DeleteFileW.
  virtual BOOL Delete(const wchar_t* path) = 0;
  // GetKernelObjectSecurity: the parts `what` of the security descriptor
  // of an open file, self-relative, in size bytes at descriptor; needed
  // says how many it takes.
  virtual BOOL GetSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                           DWORD size, DWORD* needed) = 0;
  // SetKernelObjectSecurity.
  virtual BOOL SetSecurity(HANDLE file, SECURITY_INFORMATION what,
                           PSECURITY_DESCRIPTOR descriptor) = 0;
};

// The operations of the running system.
FileOps& SystemFileOps();

}  // namespace tablora
