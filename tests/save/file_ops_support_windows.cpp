#include "file_ops_support_windows.h"
#include "save_test_support.h"

namespace tablora::test {

HANDLE ForwardingFileOps::Create(const wchar_t* path, DWORD access, DWORD share,
                                 DWORD disposition, DWORD flags) {
  return real_.Create(path, access, share, disposition, flags);
}
BOOL ForwardingFileOps::Read(HANDLE file, void* buffer, DWORD size, DWORD* read) {
  return real_.Read(file, buffer, size, read);
}
BOOL ForwardingFileOps::Write(HANDLE file, const void* data, DWORD size, DWORD* written) {
  return real_.Write(file, data, size, written);
}
BOOL ForwardingFileOps::Flush(HANDLE file) { return real_.Flush(file); }
BOOL ForwardingFileOps::Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  return real_.Information(file, info);
}
BOOL ForwardingFileOps::SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info,
                                       DWORD size) {
  return real_.SetInformation(file, kind, info, size);
}
BOOL ForwardingFileOps::SetInformationNt(HANDLE file, void* info, ULONG size,
                                         FILE_INFORMATION_CLASS kind) {
  return real_.SetInformationNt(file, info, size, kind);
}
BOOL ForwardingFileOps::Close(HANDLE file) { return real_.Close(file); }
DWORD ForwardingFileOps::FullPath(const wchar_t* path, DWORD size, wchar_t* buffer) {
  return real_.FullPath(path, size, buffer);
}
DWORD ForwardingFileOps::FinalPath(HANDLE file, wchar_t* buffer, DWORD size, DWORD flags) {
  return real_.FinalPath(file, buffer, size, flags);
}
DWORD ForwardingFileOps::Type(HANDLE file) { return real_.Type(file); }
BOOL ForwardingFileOps::Delete(const wchar_t* path) { return real_.Delete(path); }
DWORD ForwardingFileOps::TempPath(DWORD size, wchar_t* buffer) {
  return real_.TempPath(size, buffer);
}

FileOps& LosingWritesOps() {
  struct Losing : ForwardingFileOps {
    BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
      const BOOL done = ForwardingFileOps::Write(file, data, size > 1 ? size - 1 : size, written);
      if (done) *written = size;
      return done;
    }
  };
  static Losing ops;
  return ops;
}

}  // namespace tablora::test
