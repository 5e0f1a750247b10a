/*
 * These methods pass their arguments unchanged to the same operation of real_ and return its
 * result. Nothing runs after that call, so the last error it set is still there for the caller. A
 * subclass can therefore alter one operation and leave the rest real.
 */
#include "file_ops_support_windows.h"

namespace tablora::test {

HANDLE ForwardingFileOps::Create(const wchar_t* path, DWORD access, DWORD share,
                                 DWORD disposition, DWORD flags) {
  return real_.Create(path, access, share, disposition, flags);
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
BOOL ForwardingFileOps::Close(HANDLE file) { return real_.Close(file); }

}  // namespace tablora::test
