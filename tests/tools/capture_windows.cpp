// Captures in a temporary file that Windows deletes with its last handle.
// Not std::tmpfile(): Microsoft's C runtime makes that file in the root
// folder of the drive, where users may not write.
#include <fcntl.h>
#include <io.h>

#include <optional>
#include <random>
#include <string>

#include "capture.h"
#include "tablora/winsys.h"

namespace tablora::test {
namespace {

int OpenTemporaryFile() {
  const std::optional<std::wstring> folder = winsys::TempPath();
  if (!folder) return -1;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = *folder + L"tablora-capture-" + std::to_wstring(random()) + L".tmp";
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
      if (fd < 0) CloseHandle(file);
      return fd;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return -1;
  }
  return -1;
}

}  // namespace

Capture::Capture() : fd_(OpenTemporaryFile()) {}

Capture::~Capture() {
  if (fd_ >= 0) _close(fd_);
}

// Read at offset 0 through an OVERLAPPED position; the file pointer is set
// back to the end, where the next write goes.
std::string Capture::Text() const {
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  LARGE_INTEGER size{};
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) return "<unreadable>";
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  OVERLAPPED at{};
  DWORD read = 0;
  if (!text.empty() && (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, &at) ||
                        read != text.size()))
    return "<unreadable>";
  const LARGE_INTEGER zero{};
  SetFilePointerEx(file, zero, nullptr, FILE_END);
  return text;
}

}  // namespace tablora::test
