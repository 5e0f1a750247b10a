/*
 * Hands each file operation of a save to the system's implementation, and supplies a variant that
 * quietly drops data. The forwarding methods pass arguments and results through unchanged and do
 * nothing after the real call, so the thread's last error stays as that call left it. A test
 * double derives from the forwarder, overrides the operations it wants to disturb and calls the
 * base version for the real effect.
 */
#include "file_ops_support_windows.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tablora::test {

HANDLE ForwardingFileOps::Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                                 DWORD flags) {
  return real_.Create(path, access, share, disposition, flags);
}
BOOL ForwardingFileOps::Read(HANDLE file, void* buffer, DWORD size, DWORD* read) {
  return real_.Read(file, buffer, size, read);
}
BOOL ForwardingFileOps::Write(HANDLE file, const void* data, DWORD size, DWORD* written) {
  return real_.Write(file, data, size, written);
}
BOOL ForwardingFileOps::Seek(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position,
                             DWORD method) {
  return real_.Seek(file, distance, position, method);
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
BOOL ForwardingFileOps::GetSecurity(HANDLE file, SECURITY_INFORMATION what,
                                    PSECURITY_DESCRIPTOR descriptor, DWORD size, DWORD* needed) {
  return real_.GetSecurity(file, what, descriptor, size, needed);
}
BOOL ForwardingFileOps::SetSecurity(HANDLE file, SECURITY_INFORMATION what,
                                    PSECURITY_DESCRIPTOR descriptor) {
  return real_.SetSecurity(file, what, descriptor);
}

// The save must notice the loss by itself, since each successful write claims to be complete.
FileOps& LosingWritesOps() {
  struct Losing : ForwardingFileOps {
    BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
      // The qualified call reaches the real write instead of recursing into this override. A
      // request for 11 bytes puts 10 in the file; one of 1 or 0 bytes goes through whole, so a
      // one-byte write loses nothing.
      const BOOL done = ForwardingFileOps::Write(file, data, size > 1 ? size - 1 : size, written);
      // Replaces the true count, 10 in that example, with the 11 asked for. A failed write keeps
      // its own count and result.
      if (done) *written = size;
      return done;
    }
  };
  // One instance, built on the first call, serves all callers and lives until the program ends, so
  // the returned reference stays valid.
  static Losing ops;
  return ops;
}

}  // namespace tablora::test
