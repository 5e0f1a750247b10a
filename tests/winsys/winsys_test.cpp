// tablora_winsys: Windows' words for its error codes, UTF-8 and UTF-16
// each way, and the handle that closes itself once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tablora/winsys.h"

namespace tablora::winsys {
namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16

// Texts in UTF-8 and in UTF-16, written out unit by unit.
const struct {
  const char* name;
  std::string_view utf8;
  std::wstring_view utf16;
} kValidTexts[] = {
    {"Empty", ""sv, L""sv},
    {"Ascii", "out.csv"sv, L"out.csv"sv},
    {"EmbeddedZero", "a\0b"sv, L"a\0b"sv},
    {"Latin1AndCjk",
     "Pr\xC3\xBC"
     "fung \xE2\x9C\x93 \xE6\x9D\xB1\xE4\xBA\xAC"sv,
     L"Pr\x00FC"
     L"fung \x2713 \x6771\x4EAC"sv},
    // Beyond the Basic Multilingual Plane: four bytes, two surrogates.
    {"NonBmp", "\xF0\x9D\x84\x9E \xF0\x9F\x98\x80.idd"sv, L"\xD834\xDD1E \xD83D\xDE00.idd"sv},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF"sv, L"\xDBFF\xDFFF"sv},
};

TEST(WinsysUnicode, ValidTextsGoBothWaysUnchanged) {
  for (const auto& [name, utf8, utf16] : kValidTexts) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Utf16(utf8), utf16);
    EXPECT_EQ(Utf8(utf16), utf8);
    EXPECT_EQ(Utf16IfValid(utf8), std::optional<std::wstring>(utf16));
    EXPECT_EQ(Utf8IfValid(utf16), std::optional<std::string>(utf8));
    EXPECT_EQ(Utf8(Utf16(utf8)), utf8);
  }
}

// Each text has one invalid sequence between "a" and "b".
TEST(WinsysUnicode, InvalidUtf8IsRefusedOrReplaced) {
  for (const std::string_view text : {"a\xFF"
                                      "b"sv,  // never in UTF-8
                                      "a\xFC"
                                      "b"sv,  // Latin-1's u umlaut
                                      "a\xE6\x9D"
                                      "b"sv,  // cut short
                                      "a\x80"
                                      "b"sv}) {  // a continuation alone
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(Utf16IfValid(text), std::nullopt);
    const std::wstring replaced = Utf16(text);
    EXPECT_EQ(replaced,
              L"a\xFFFD"
              L"b");
  }
  // A text that ends in the middle of a character.
  EXPECT_EQ(Utf16IfValid("\xF0\x9F\x98"sv), std::nullopt);
  // A surrogate encoded as UTF-8 is not UTF-8.
  EXPECT_EQ(Utf16IfValid("\xED\xA0\x80"sv), std::nullopt);
}

TEST(WinsysUnicode, UnpairedSurrogatesAreRefusedOrReplaced) {
  const struct {
    std::wstring_view utf16;
    std::string_view replaced;
  } cases[] = {
      {L"a\xD800"
       L"b"sv,
       "a\xEF\xBF\xBD"
       "b"sv},  // a high surrogate alone
      {L"a\xDC00"
       L"b"sv,
       "a\xEF\xBF\xBD"
       "b"sv},                                            // a low surrogate alone
      {L"x\xD83D"sv, "x\xEF\xBF\xBD"sv},                  // a high one at the end
      {L"\xDE00\xD83D"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},  // a pair the wrong way round
  };
  for (const auto& [utf16, replaced] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(utf16)));
    EXPECT_EQ(Utf8IfValid(utf16), std::nullopt);
    EXPECT_EQ(Utf8(utf16), replaced);
  }
}

// ---------------------------------------------------------------------------
// Error texts

TEST(WinsysErrorText, GivesWindowsWordsOnOneLineWithoutFullStop) {
  for (const DWORD code :
       {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SHARING_VIOLATION},
        DWORD{ERROR_INVALID_NAME}, DWORD{ERROR_NO_UNICODE_TRANSLATION}}) {
    const std::string text = ErrorText(code);
    SCOPED_TRACE("error " + std::to_string(code) + ": " + text);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, kUnknownErrorText);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_FALSE(text.ends_with('.'));
    EXPECT_FALSE(text.ends_with(' '));
    EXPECT_TRUE(Utf16IfValid(text).has_value()) << "not UTF-8";
  }
  // Different codes, different words.
  EXPECT_NE(ErrorText(ERROR_FILE_NOT_FOUND), ErrorText(ERROR_ACCESS_DENIED));
}

TEST(WinsysErrorText, CodesWithoutWordsAreAnUnknownError) {
  for (const DWORD code : {DWORD{0x2FFFFFFF}, DWORD{0xDEADBEEF}})
    EXPECT_EQ(ErrorText(code), "unknown error") << "error " << code;
}

// ---------------------------------------------------------------------------
// Paths

// A path of length characters, not all alike, so that a cut shows.
std::wstring PathOfLength(std::size_t length) {
  std::wstring path(length, L'\0');
  for (std::size_t i = 0; i < length; ++i) path[i] = static_cast<wchar_t>(L'a' + i % 26);
  return path;
}

// A call that puts path into the caller's buffer as Windows' calls do: when
// it does not fit, GetFullPathNameW's kind tells the size it needs,
// GetModuleFileNameW's kind fills the buffer and returns its size.
auto PathCall(const std::wstring& path, bool cutsShort) {
  return [&path, cutsShort](wchar_t* buffer, DWORD size) -> DWORD {
    if (path.size() < size) {
      std::copy(path.begin(), path.end(), buffer);
      buffer[path.size()] = L'\0';
      return static_cast<DWORD>(path.size());
    }
    if (!cutsShort) return static_cast<DWORD>(path.size() + 1);
    std::copy(path.begin(), path.begin() + (size - 1), buffer);
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  };
}

TEST(WinsysPaths, TheBufferGrowsToWhatThePathNeeds) {
  for (const bool cutsShort : {false, true}) {
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{MAX_PATH}, std::size_t{MAX_PATH + 1}, std::size_t{300},
          std::size_t{5000}, std::size_t{32767}}) {
      SCOPED_TRACE(std::to_string(length) + (cutsShort ? " characters, cut short" : " characters"));
      const std::wstring path = PathOfLength(length);
      EXPECT_EQ(GrownPath(PathCall(path, cutsShort)), std::optional<std::wstring>(path));
    }
  }
}

TEST(WinsysPaths, AFailureOrAPathThatNeverFitsGivesNothing) {
  for (const bool cutsShort : {false, true}) {
    SCOPED_TRACE(cutsShort ? "cut short" : "needs a size");
    const std::wstring path = PathOfLength(kLongestPathBuffer);
    EXPECT_EQ(GrownPath(PathCall(path, cutsShort)), std::nullopt);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILENAME_EXCED_RANGE});
  }
  EXPECT_EQ(GrownPath([](wchar_t*, DWORD) -> DWORD {
              SetLastError(ERROR_ACCESS_DENIED);
              return 0;
            }),
            std::nullopt);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
}

TEST(WinsysPaths, TheProgramAndTheTemporaryFolder) {
  const std::optional<std::wstring> program = ModuleFileName();
  ASSERT_TRUE(program) << "error " << GetLastError();
  EXPECT_TRUE(program->ends_with(L"\\winsys_tests.exe")) << Utf8(*program);
  const std::optional<std::wstring> temporary = TempPath();
  ASSERT_TRUE(temporary) << "error " << GetLastError();
  EXPECT_TRUE(temporary->ends_with(L"\\")) << Utf8(*temporary);
}

// Folders made below the temporary folder by their long form ("\\?\..."),
// which no Windows bounds by MAX_PATH, and removed with what they hold.
class LongFolders {
 public:
  explicit LongFolders(std::wstring temporary) : root_(L"\\\\?\\" + std::move(temporary)) {}
  LongFolders(const LongFolders&) = delete;
  LongFolders& operator=(const LongFolders&) = delete;
  ~LongFolders() {
    for (const std::wstring& file : files_) DeleteFileW((root_ + file).c_str());
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
      RemoveDirectoryW((root_ + *folder).c_str());
  }

  bool Make(const std::wstring& folder) {
    if (!CreateDirectoryW((root_ + folder).c_str(), nullptr)) return false;
    folders_.push_back(folder);
    return true;
  }
  Handle Create(const std::wstring& file) {
    Handle handle(CreateFileW((root_ + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.IsOpen()) files_.push_back(file);
    return handle;
  }

 private:
  std::wstring root_;
  std::vector<std::wstring> folders_, files_;
};

// A file three folders below the temporary folder, its path past MAX_PATH:
// its final path is the temporary folder's and the rest, whole.
TEST(WinsysPaths, TheFinalPathOfAFilePastMaxPath) {
  const std::optional<std::wstring> temporary = TempPath();
  ASSERT_TRUE(temporary) << "error " << GetLastError();
  const Handle folder(CreateFileW(temporary->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(folder.IsOpen()) << "error " << GetLastError();
  std::optional<std::wstring> expected = FinalPathName(folder.Get());
  ASSERT_TRUE(expected) << "the temporary folder's final path: error " << GetLastError();
  if (!expected->ends_with(L'\\')) *expected += L'\\';

  LongFolders made(*temporary);
  std::wstring name = L"tablora-winsys-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(made.Make(name)) << "error " << GetLastError();
  for (const wchar_t letter : {L'l', L'o'}) {
    name += L"\\" + std::wstring(120, letter);
    ASSERT_TRUE(made.Make(name)) << "error " << GetLastError();
  }
  name += L"\\file.txt";
  const Handle file = made.Create(name);
  ASSERT_TRUE(file.IsOpen()) << "error " << GetLastError();

  const std::optional<std::wstring> finalPath = FinalPathName(file.Get());
  ASSERT_TRUE(finalPath) << "error " << GetLastError();
  EXPECT_GT(finalPath->size(), std::size_t{MAX_PATH});
  EXPECT_EQ(Utf8(*finalPath), Utf8(*expected + name));
}

// ---------------------------------------------------------------------------
// Handles

// A closer that records what it closes and returns what it is told to.
struct RecordingCloser {
  std::vector<HANDLE>* closed = nullptr;
  BOOL result = TRUE;
  BOOL operator()(HANDLE handle) const {
    closed->push_back(handle);
    return result;
  }
};

using RecordedHandle = UniqueHandle<RecordingCloser>;

HANDLE Fake(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

TEST(WinsysHandle, ClosesOnceWhenDestroyed) {
  std::vector<HANDLE> closed;
  {
    const RecordedHandle handle(Fake(0x10), RecordingCloser{&closed});
    EXPECT_TRUE(handle.IsOpen());
    EXPECT_EQ(handle.Get(), Fake(0x10));
    EXPECT_TRUE(closed.empty());
  }
  EXPECT_EQ(closed, std::vector<HANDLE>{Fake(0x10)});
}

TEST(WinsysHandle, MovesWithoutClosingAndClosesOnce) {
  std::vector<HANDLE> closed;
  {
    RecordedHandle first(Fake(0x10), RecordingCloser{&closed});
    RecordedHandle second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Get(), Fake(0x10));
    EXPECT_TRUE(closed.empty());

    // The handle held before is closed; the one moved in is not.
    RecordedHandle third(Fake(0x20), RecordingCloser{&closed});
    third = std::move(second);
    EXPECT_EQ(closed, std::vector<HANDLE>{Fake(0x20)});
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(third.Get(), Fake(0x10));

    auto& self = third;
    third = std::move(self);
    EXPECT_EQ(third.Get(), Fake(0x10));
    EXPECT_EQ(closed.size(), 1u);
  }
  EXPECT_EQ(closed, (std::vector<HANDLE>{Fake(0x20), Fake(0x10)}));
}

TEST(WinsysHandle, CloseTellsTheCloserResultAndNeverClosesTwice) {
  for (const BOOL result : {TRUE, FALSE}) {
    std::vector<HANDLE> closed;
    {
      RecordedHandle handle(Fake(0x10), RecordingCloser{&closed, result});
      EXPECT_EQ(handle.Close(), result != FALSE);
      EXPECT_FALSE(handle.IsOpen());
      // Nothing is held any more.
      SetLastError(NO_ERROR);
      EXPECT_FALSE(handle.Close());
      EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
      handle.Discard();
    }
    EXPECT_EQ(closed, std::vector<HANDLE>{Fake(0x10)}) << "closer's result " << result;
  }
}

TEST(WinsysHandle, DiscardClosesOnceAndReleaseClosesNothing) {
  std::vector<HANDLE> closed;
  {
    RecordedHandle discarded(Fake(0x10), RecordingCloser{&closed, FALSE});
    discarded.Discard();
    discarded.Discard();
    RecordedHandle released(Fake(0x20), RecordingCloser{&closed});
    EXPECT_EQ(released.Release(), Fake(0x20));
    EXPECT_FALSE(released.IsOpen());
  }
  EXPECT_EQ(closed, std::vector<HANDLE>{Fake(0x10)});
}

TEST(WinsysHandle, HoldsNothingForTheValuesOfFailedCalls) {
  std::vector<HANDLE> closed;
  {
    const RecordedHandle invalid(INVALID_HANDLE_VALUE, RecordingCloser{&closed});
    const RecordedHandle null(nullptr, RecordingCloser{&closed});
    const RecordedHandle none;
    for (const RecordedHandle* handle : {&invalid, &null, &none}) {
      EXPECT_FALSE(handle->IsOpen());
      EXPECT_FALSE(static_cast<bool>(*handle));
    }
  }
  EXPECT_TRUE(closed.empty());
}

// The default closer is CloseHandle: the handle is gone afterwards.
TEST(WinsysHandle, ClosesARealHandleWithCloseHandle) {
  HANDLE raw = nullptr;
  DWORD flags = 0;
  {
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event.IsOpen()) << "CreateEventW: error " << GetLastError();
    raw = event.Get();
    EXPECT_TRUE(GetHandleInformation(raw, &flags));
  }
  EXPECT_FALSE(GetHandleInformation(raw, &flags));
}

}  // namespace
}  // namespace tablora::winsys
