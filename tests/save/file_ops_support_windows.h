// The Windows file operations that the save tests put in between.
#pragma once

#include "tablora/file_ops.h"

namespace tablora::test {

// Passes every call on to the system; subclasses change some of them.
class ForwardingFileOps : public FileOps {
 public:
  HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) override;
  BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD* read) override;
  // An override that changes the data or the count should still call this version for the actual
  // write, as real_ is out of a subclass's reach.
  BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override;
  BOOL Seek(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) override;
  BOOL Flush(HANDLE file) override;
  BOOL Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) override;
  BOOL SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size) override;
  // Takes the class of information last, while SetInformation takes it right after the handle.
  BOOL SetInformationNt(HANDLE file, void* info, ULONG size, FILE_INFORMATION_CLASS kind) override;
  BOOL Close(HANDLE file) override;
  // The size comes before the buffer here, but after it in FinalPath.
  DWORD FullPath(const wchar_t* path, DWORD size, wchar_t* buffer) override;
  DWORD FinalPath(HANDLE file, wchar_t* buffer, DWORD size, DWORD flags) override;
  DWORD Type(HANDLE file) override;
  BOOL Delete(const wchar_t* path) override;
  BOOL GetSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                   DWORD size, DWORD* needed) override;
  BOOL SetSecurity(HANDLE file, SECURITY_INFORMATION what,
                   PSECURITY_DESCRIPTOR descriptor) override;

 private:
  // Bound when the object is constructed and not owned, so the system's operations must outlive
  // it. Being a reference, it can't be pointed at other operations later, and it makes the class
  // non-assignable.
  FileOps& real_ = SystemFileOps();
};

}  // namespace tablora::test
