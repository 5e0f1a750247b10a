// The file operations of the running system, on Windows.
#include "tablora/file_ops.h"

namespace tablora {
namespace {

class SystemOps final : public FileOps {
 public:
  HANDLE Create(const wchar_t* path, DWORD access, DWORD share,
                DWORD disposition, DWORD flags) override {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  }
  BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD* read) override {
    return ReadFile(file, buffer, size, read, nullptr);
  }
  BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
    return WriteFile(file, data, size, written, nullptr);
  }
  BOOL Flush(HANDLE file) override { return FlushFileBuffers(file); }
  BOOL Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) override {
    return GetFileInformationByHandle(file, info);
  }
  BOOL SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info,
                      DWORD size) override {
    return SetFileInformationByHandle(file, kind, info, size);
  }
  BOOL Close(HANDLE file) override { return CloseHandle(file); }
  DWORD FullPath(const wchar_t* path, DWORD size, wchar_t* buffer) override {
    return GetFullPathNameW(path, size, buffer, nullptr);
  }
  DWORD FinalPath(HANDLE file, wchar_t* buffer, DWORD size, DWORD flags) override {
    return GetFinalPathNameByHandleW(file, buffer, size, flags);
  }
  DWORD Type(HANDLE file) override { return GetFileType(file); }
  BOOL Delete(const wchar_t* path) override { return DeleteFileW(path); }
  DWORD TempPath(DWORD size, wchar_t* buffer) override { return GetTempPathW(size, buffer); }
};

}  // namespace

FileOps& SystemFileOps() {
  static SystemOps ops;
  return ops;
}

}  // namespace tablora
