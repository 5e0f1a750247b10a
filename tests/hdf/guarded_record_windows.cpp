/*
 * Puts a record at the very end of a readable and writable page, with an inaccessible page right
 * after it, so that an access even one byte past the record faults at once. One allocation holds
 * both pages, and the destructor releases them together. A separate function fetches the system's
 * own message for a missing file.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdexcept>

#include "guarded_record.h"

namespace tablora::test {

GuardedRecord::GuardedRecord() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  page_ = system.dwPageSize;
  pages_ = VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages_ == nullptr) throw std::runtime_error("VirtualAlloc");
  auto* guard = static_cast<char*>(pages_) + page_;
  DWORD previous = 0;
  if (!VirtualProtect(guard, page_, PAGE_NOACCESS, &previous)) {
    // The destructor does not run when the constructor throws, so the pages are released here.
    VirtualFree(pages_, 0, MEM_RELEASE);
    throw std::runtime_error("VirtualProtect");
  }
  // With 4096-byte pages and a record of n bytes this is offset 4096 - n, so the record has to fit
  // in one page.
  infos_ = reinterpret_cast<THDFInfos*>(guard - sizeof(THDFInfos));
}

GuardedRecord::~GuardedRecord() { VirtualFree(pages_, 0, MEM_RELEASE); }

// Windows' own words for ERROR_FILE_NOT_FOUND, as HDFlib gives them: UTF-8,
// without the final full stop and line end.
std::string MissingFileReason() {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", buffer != nullptr ? length : 0);
  LocalFree(buffer);
  while (!text.empty() && std::wstring(L"\r\n .").find(text.back()) != std::wstring::npos) text.pop_back();
  // One UTF-16 unit becomes at most 3 bytes of UTF-8 (a surrogate pair, two units, becomes 4), so
  // the buffer is large enough; resize then cuts it to the length written.
  std::string utf8(text.size() * 3, '\0');
  utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                           utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                                           nullptr)));
  return "cannot open the file: " + utf8;
}

}  // namespace tablora::test
