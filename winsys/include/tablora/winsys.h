// What every Windows file of Tablora shares: Windows' own words for an
// error code, UTF-8 and UTF-16 each way, and an open handle that closes
// itself. Windows only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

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
