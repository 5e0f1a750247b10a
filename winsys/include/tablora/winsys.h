// What every Windows file of Tablora shares: Windows' own words for an
// error code, UTF-8 and UTF-16 each way, ntdll's calls, paths of any
// length from the calls that fill a buffer, and an open handle that closes
// itself. Windows only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tablora::winsys {

// ---------------------------------------------------------------------------
// Error texts

// Windows' message for code (a GetLastError value, FormatMessageW in the
// system's language) in UTF-8, without its final full stop, blanks and line
// end, as strerror words a reason on Linux; "unknown error" when Windows
// has no words for code.
std::string ErrorText(DWORD code);

// The text for a code that Windows has no words for.
inline constexpr char kUnknownErrorText[] = "unknown error";

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16
//
// Two ways each: Utf16() and Utf8() put U+FFFD, the replacement
// character, in place of each invalid sequence (bytes that are not UTF-8,
// an unpaired surrogate), as Windows does; Utf16IfValid() and
// Utf8IfValid() refuse such a text with nothing, and the caller chooses
// its error. The empty text is valid. A text longer than an int can count
// throws std::length_error.

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// Nothing when utf8 is not UTF-8.
std::optional<std::wstring> Utf16IfValid(std::string_view utf8);
// Nothing when utf16 holds an unpaired surrogate.
std::optional<std::string> Utf8IfValid(std::wstring_view utf16);

// ---------------------------------------------------------------------------
// ntdll

// ntdll's call name as a pointer of type Call, nullptr where ntdll has none:
// ntdll is in every process, so nothing is linked for its calls.
template <typename Call>
Call NtdllCall(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
               : nullptr;
}

// ---------------------------------------------------------------------------
// Paths
//
// A path is not bounded by MAX_PATH (260 characters) where the program
// declares itself long path aware and the system allows long paths: the
// calls that fill a caller's buffer with a path are given one that grows
// to what the path needs. Each gives the whole path, or nothing when the
// call fails (GetLastError says why).

// The longest buffer asked for: a path of Windows' wide calls has at most
// 32767 characters, a few more with the prefix of the device namespace.
inline constexpr std::size_t kLongestPathBuffer = 32768 + 16;

// The path that call(buffer, size) puts into buffer, which grows until the
// path fits. call returns what these calls return: the path's length when
// it fits; else the size it needs (GetFullPathNameW, GetTempPathW,
// GetFinalPathNameByHandleW, ...) or size itself (GetModuleFileNameW,
// which cuts the path short); 0 when it fails. A path that never fits in
// kLongestPathBuffer fails with ERROR_FILENAME_EXCED_RANGE.
template <typename Call>
std::optional<std::wstring> GrownPath(Call&& call) {
  std::wstring path(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = call(path.data(), size);
    if (length == 0) return std::nullopt;
    if (length < size) {
      path.resize(length);
      return path;
    }
    if (path.size() >= kLongestPathBuffer) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return std::nullopt;
    }
    path.resize(std::min(std::max<std::size_t>(length, path.size() * 2), kLongestPathBuffer));
  }
}

// The program file of module, or of the running program (GetModuleFileNameW).
std::optional<std::wstring> ModuleFileName(HMODULE module = nullptr);

// The temporary folder, with the separator at its end (GetTempPathW).
std::optional<std::wstring> TempPath();

// Whether path is in Windows' device namespace, past its prefix:
// "\\.\pipe\name", "\\.\NUL", ...
bool InDeviceNamespace(const std::wstring& path);

// Whether path names a named pipe ("\\.\pipe\name", "\\?\PIPE\name"), in
// any case: opening one, even only to look at it, connects to its server
// and can use up the server's only connection.
bool NamesPipe(const std::wstring& path);

// Whether a full path in the device namespace names a device or a pipe
// ("\\.\NUL", "\\.\pipe\name"), rather than a file of a file system
// through it ("\\.\C:\folder\file"): a device's name has no folder in it,
// a pipe's is below PIPE.
bool NamesDeviceOrPipeInNamespace(const std::wstring& path);

// The path of the file open as file, with every link and junction on the
// way resolved (GetFinalPathNameByHandleW with flags: by default the
// normalized name on its drive, "\\?\C:\...").
std::optional<std::wstring> FinalPathName(HANDLE file, DWORD flags = FILE_NAME_NORMALIZED);

// ---------------------------------------------------------------------------
// Handles

// Closes a handle with CloseHandle.
struct CloseHandleCloser {
  BOOL operator()(HANDLE handle) const noexcept { return CloseHandle(handle); }
};

// An open handle, owned: closed once, when it is destroyed or replaced,
// unless Close() or Discard() closed it earlier or Release() gave it away.
// Move-only. It holds no handle when it holds INVALID_HANDLE_VALUE or
// nullptr (CreateFileW's and other calls' failures), and then closes
// nothing. A closer that throws lets its exception through Discard() and
// Close(). Closer is a callable that closes a handle and returns nonzero
// on success (CloseHandle's result); a caller may supply its own, to close
// through a seam of its own (the save's FileOps).
template <typename Closer = CloseHandleCloser>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle, Closer closer = Closer()) noexcept
      : closer_(std::move(closer)), handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept
      : closer_(other.closer_), handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) {
    if (this != &other) {
      Discard();
      closer_ = other.closer_;
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Discard(); }

  HANDLE Get() const noexcept { return handle_; }
  bool IsOpen() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  explicit operator bool() const noexcept { return IsOpen(); }

  // Closes the handle, if one is held, and ignores a failure: for cleaning
  // up after an earlier error, and for handles that were only looked
  // through.
  void Discard() {
    if (IsOpen()) closer_(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

  // Closes the handle and tells whether that succeeded (GetLastError says
  // why not). The handle is gone after a failed close too, so it is never
  // closed twice. Holding no handle, it closes nothing and fails with
  // ERROR_INVALID_HANDLE.
  [[nodiscard]] bool Close() {
    if (!IsOpen()) {
      handle_ = INVALID_HANDLE_VALUE;
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    return closer_(std::exchange(handle_, INVALID_HANDLE_VALUE)) != FALSE;
  }

  // Gives the handle away unclosed.
  [[nodiscard]] HANDLE Release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  Closer closer_{};
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A handle closed with CloseHandle.
using Handle = UniqueHandle<>;

}  // namespace tablora::winsys
