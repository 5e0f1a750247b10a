// Who may open a saved file on Windows (access_windows.h).
#include "access_windows.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tablora {
namespace {

// The parts `what` of the security descriptor of the file open as file,
// self-relative; nothing where its volume keeps none.
std::optional<std::vector<std::byte>> SecurityOf(FileOps& ops, HANDLE file,
                                                 SECURITY_INFORMATION what) {
  std::vector<std::byte> descriptor(256);
  for (;;) {
    DWORD needed = 0;
    if (ops.GetSecurity(file, what, descriptor.data(), static_cast<DWORD>(descriptor.size()),
                        &needed))
      return descriptor;
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return std::nullopt;
    if (error != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size()) Fail(error);
    descriptor.resize(needed);  // it grew meanwhile, maybe: asked again
  }
}

// Whether the owner (or the group) of two descriptors is the same.
bool SameSid(std::vector<std::byte>& one, std::vector<std::byte>& other, bool owner) {
  PSID first = nullptr;
  PSID second = nullptr;
  BOOL defaulted = FALSE;
  const auto sidOf = [&](std::vector<std::byte>& descriptor, PSID* sid) {
    return owner ? GetSecurityDescriptorOwner(descriptor.data(), sid, &defaulted)
                 : GetSecurityDescriptorGroup(descriptor.data(), sid, &defaulted);
  };
  if (!sidOf(one, &first) || !sidOf(other, &second)) FailLast();
  if (first == nullptr || second == nullptr) return first == second;
  return EqualSid(first, second) != FALSE;
}

// Whether a failure to set an owner or a group says that this process may
// not set that one.
bool MayNotSet(DWORD error) {
  return error == ERROR_INVALID_OWNER || error == ERROR_INVALID_PRIMARY_GROUP ||
         error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD;
}

}  // namespace

void TakeOverSecurity(FileOps& ops, HANDLE file, const std::wstring& path) {
  // The old file itself, not a link that may have taken its name since.
  const HANDLE opened =
      ops.Create(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (opened == INVALID_HANDLE_VALUE) {
    // Gone meanwhile: the new file keeps what a new file gets there.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
    FailLast();
  }
  const Handle old = Owned(ops, opened);
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  std::optional<std::vector<std::byte>> wanted = SecurityOf(ops, old.Get(), kParts);
  if (!wanted) return;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(wanted->data(), &control, &revision)) FailLast();
  const SECURITY_INFORMATION dacl =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  if (!ops.SetSecurity(file, dacl, wanted->data())) FailLast();
  std::optional<std::vector<std::byte>> own =
      SecurityOf(ops, file, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION);
  if (!own) Fail(ERROR_NOT_SUPPORTED);  // the same volume kept the old file's
  for (const bool owner : {true, false}) {
    if (SameSid(*wanted, *own, owner)) continue;
    const SECURITY_INFORMATION part =
        owner ? OWNER_SECURITY_INFORMATION : GROUP_SECURITY_INFORMATION;
    if (!ops.SetSecurity(file, part, wanted->data()) && !MayNotSet(GetLastError())) FailLast();
  }
}

}  // namespace tablora
