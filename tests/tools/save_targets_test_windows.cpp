// tablora-export.exe run as a user runs it on Windows, on every kind of
// OUTPUT: what it writes, what it refuses, and that a refusal leaves every
// file as it was. The program is started with CreateProcessW, its standard
// output and error are pipes read by the test.
//
// Left out, as they have no Windows form or cannot be seen under Wine here:
// - links made by another user in a shared folder, and one's own links:
//   making a link needs a privilege on Windows;
// - /dev/stdout, FIFOs, sockets, setuid files and the file size limit:
//   POSIX's ("-" is standard output here, named pipes are Windows' FIFOs);
// - CON: Wine gives a program here no console that takes output (WriteFile
//   on CON fails), so writing through to it cannot be seen;
// - UNC names (\\server\share\...): Wine reaches no shares here;
// - read-only targets: Wine runs as root here; read_only_target_test.sh
//   runs them as another user, and the export's save tests as root.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "expected_text.h"
#include "system_texts.h"
#include "tablora/winsys.h"
#include "temporary_folder.h"

namespace tablora::test {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = TABLORA_EXAMPLES_DIR;
constexpr char kOldContent[] = "old content\r\nwith two lines\r\n";

// ---------------------------------------------------------------------------
// Names in UTF-8, as the program's messages give them, and in UTF-16, as
// Windows takes them.

std::wstring Wide(std::string_view utf8) {
  std::optional<std::wstring> wide = winsys::Utf16IfValid(utf8);
  if (!wide) throw std::runtime_error("not UTF-8: " + std::string(utf8));
  return std::move(*wide);
}

using winsys::Utf8;

// Files named in UTF-8 (relative to folder, with / or \), read and written
// through wide names: the narrow calls would take the ANSI code page.
fs::path In(const fs::path& folder, const std::string& name) { return folder / Wide(name); }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Utf8(path.wstring()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + Utf8(path.wstring()));
}

// Adds what folder holds, below it too, to names, each after prefix.
// (FindFirstFileW: the C library's listing of a folder stops at MAX_PATH.)
void AddTree(const std::wstring& folder, const std::wstring& prefix,
             std::vector<std::string>& names) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot list " + Utf8(folder) + ": error " +
                             std::to_string(GetLastError()));
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(Utf8(prefix + name));
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
      AddTree(folder + L"\\" + name, prefix + name + L"/", names);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Everything below folder, folders included, as "name/name" in UTF-8,
// sorted: a file made or left behind anywhere shows.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  AddTree(fs::path(folder).make_preferred().wstring(), L"", names);
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------
// Running the program

// arg as the C runtime's parser of the command line reads it back: in
// double quotes when it has blanks or quotes, with the backslashes before
// a quote doubled.
std::wstring CommandLineWord(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring word = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    word.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    word.push_back(c);
  }
  word.append(2 * backslashes, L'\\');
  word.push_back(L'"');
  return word;
}

// What the program was given and did.
struct ProgramRun {
  DWORD status = ~DWORD{0};  // the exit status; ~0 when it did not end
  std::string standardOutput;
  std::string standardError;
};

std::string ReadToEnd(HANDLE pipe) {
  std::string text;
  char piece[4096];
  DWORD length = 0;
  while (::ReadFile(pipe, piece, sizeof piece, &length, nullptr) && length > 0)
    text.append(piece, length);
  return text;
}

enum class Output {
  kPipe,        // standard output is a pipe, read by the test
  kAppendedLog  // standard output is the file "log", opened for appending
};

// Runs tablora-export.exe with args (UTF-8) in folder, with standard output
// as given. A program that hangs is ended after 20 s.
ProgramRun RunProgram(const fs::path& folder, const std::vector<std::string>& args,
                      Output output = Output::kPipe) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE outputEnds[2];
  HANDLE errorEnds[2];
  if (!CreatePipe(&outputEnds[0], &outputEnds[1], &inherited, 0)) {
    ADD_FAILURE() << "CreatePipe: " << GetLastError();
    return run;
  }
  winsys::Handle outputRead(outputEnds[0]), outputWrite(outputEnds[1]);
  if (!CreatePipe(&errorEnds[0], &errorEnds[1], &inherited, 0)) {
    ADD_FAILURE() << "CreatePipe: " << GetLastError();
    return run;
  }
  winsys::Handle errorRead(errorEnds[0]), errorWrite(errorEnds[1]);
  SetHandleInformation(outputRead.Get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errorRead.Get(), HANDLE_FLAG_INHERIT, 0);
  winsys::Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr));
  winsys::Handle log;
  if (output == Output::kAppendedLog) {
    // As ">>" opens it: every write goes to the end.
    log = winsys::Handle(CreateFileW((folder / L"log").c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log.IsOpen()) {
      ADD_FAILURE() << "cannot open the log: error " << GetLastError();
      return run;
    }
  }

  const std::wstring program = Wide(TABLORA_EXPORT_PROGRAM);
  std::wstring commandLine = CommandLineWord(program);
  for (const std::string& arg : args) commandLine += L" " + CommandLineWord(Wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.Get();
  startup.hStdOutput = log.IsOpen() ? log.Get() : outputWrite.Get();
  startup.hStdError = errorWrite.Get();
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.wstring().c_str(), &startup, &started)) {
    ADD_FAILURE() << "cannot start " << TABLORA_EXPORT_PROGRAM << ": error " << GetLastError();
    return run;
  }
  winsys::Handle process(started.hProcess);
  CloseHandle(started.hThread);
  // Only the child holds the writing ends now: the reads end with it.
  outputWrite.Discard();
  errorWrite.Discard();
  input.Discard();
  log.Discard();
  std::thread errorReader([&] { run.standardError = ReadToEnd(errorRead.Get()); });
  run.standardOutput = ReadToEnd(outputRead.Get());
  if (WaitForSingleObject(process.Get(), 20000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "tablora-export did not end within 20 s";
    TerminateProcess(process.Get(), ~0u);
    WaitForSingleObject(process.Get(), INFINITE);
  }
  errorReader.join();
  DWORD status = 0;
  if (GetExitCodeProcess(process.Get(), &status)) run.status = status;
  return run;
}

// ---------------------------------------------------------------------------
// The cases

// A folder for one case, which holds in.idd, and the handles that the case
// keeps open while the program runs.
struct CaseFolder {
  const TemporaryFolder folder;
  const fs::path path = Wide(folder.Path());
  std::vector<winsys::Handle> held;

  // The folder's full name with backslashes ("C:\...\tablora-test-...").
  std::string Name() const { return Utf8(fs::path(path).make_preferred().wstring()); }
};

// In a case's args and messages, "<dir>" stands for the folder's full name
// with backslashes ("C:\...\tablora-test-..."), "<dir/>" for that name with
// forward slashes and "<drive>" for its drive ("C:"). Messages show
// names with their backslashes as they are, as Windows users write them.
std::string Replaced(std::string text, std::string_view what, const std::string& by) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

std::string WithFolder(const std::string& text, const CaseFolder& folder) {
  const std::string name = folder.Name();
  return Replaced(Replaced(Replaced(text, "<dir/>", folder.folder.Path()), "<dir>", name),
                  "<drive>", name.substr(0, 2));
}

// The message for a refused OUTPUT.
std::string CannotWrite(const std::string& output, const std::string& reason) {
  return "Cannot write \"" + output + "\": " + reason;
}

struct TargetCase {
  const char* name;
  std::function<void(CaseFolder&)> setUp;
  std::vector<std::string> args;  // run in the folder, which holds in.idd
  DWORD status;
  std::string message;  // standard error after "tablora-export: "
  // What the folder holds afterwards: file name and content ("" for none;
  // kCsv stands for the table's CSV). Any other file is as before.
  std::vector<std::pair<std::string, std::string>> files;
  std::string standardOutput;
  Output output = Output::kPipe;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

const std::string kCsv = ReadBytes(Wide(kExamples + "/providers.csv"));
const std::string kInput = ReadBytes(Wide(kExamples + "/providers.idd"));

void WriteOld(CaseFolder& f, const std::string& name) { WriteBytes(In(f.path, name), kOldContent); }

// Opens name as another program would, sharing it as share says.
void Hold(CaseFolder& f, const std::string& name, DWORD share) {
  winsys::Handle file(CreateFileW(In(f.path, name).c_str(), GENERIC_READ, share, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.IsOpen()) << "cannot open " << name << ": error " << GetLastError();
  f.held.push_back(std::move(file));
}

// Three folders deep, 304 characters: a path in it passes MAX_PATH (260)
// wherever the case's folder is.
const std::string kLongFolder =
    std::string(100, 'l') + "/" + std::string(100, 'o') + "/" + std::string(100, 'n');

std::string Backslashed(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

const char kUnicodeInput[] = "Prüfung ✓ 東京.idd";
const char kUnicodeOutput[] = "Ausgabe ✓.csv";

std::vector<TargetCase> TargetCases() {
  const auto same = [](const std::string& output, const std::string& input = "in.idd") {
    return CannotWrite(output, "it is the input file \"" + input + "\"; nothing written");
  };
  const auto withOld = [](const char* name) {
    return [name](CaseFolder& f) { WriteOld(f, name); };
  };
  const auto withFolder = [](const char* name) {
    return [name](CaseFolder& f) { fs::create_directory(In(f.path, name)); };
  };
  const auto withFolders = [](const std::string& name) {
    return [name](CaseFolder& f) { fs::create_directories(In(f.path, name)); };
  };
  const auto withUnicodeInput = [](CaseFolder& f) {
    WriteBytes(In(f.path, kUnicodeInput), kInput);
  };
  const std::string unicodeInput = kUnicodeInput;
  const std::string sharingViolation = "I/O error 32 (" + std::string(kSystemWords) + ")";
  return {
      // Written: CR LF as in the sample, never CR CR LF.
      {"NewFile", nullptr, {"in.idd", "out.csv"}, 0, "", {{"out.csv", kCsv}}, ""},
      {"ExistingFile", withOld("out.csv"), {"in.idd", "out.csv"}, 0, "", {{"out.csv", kCsv}}, ""},
      {"StandardOutput", nullptr, {"in.idd", "-"}, 0, "", {}, kCsv},
      {"StandardOutputOntoAnAppendedFile",
       withOld("log"),
       {"in.idd", "-"},
       0,
       "",
       {{"log", kOldContent + kCsv}},
       "",
       Output::kAppendedLog},
      // Folder separators, drive letters and the forms of Windows' names.
      {"BackslashRelative",
       [](CaseFolder& f) {
         fs::create_directory(In(f.path, "folder"));
         WriteOld(f, "folder/out.csv");
       },
       {"in.idd", "folder\\out.csv"},
       0,
       "",
       {{"folder/out.csv", kCsv}},
       ""},
      {"ForwardSlashRelative",
       withFolder("folder"),
       {"in.idd", "folder/out.csv"},
       0,
       "",
       {{"folder/out.csv", kCsv}},
       ""},
      {"ParentFolderRelative",
       withFolder("sub"),
       {"in.idd", "sub\\..\\out.csv"},
       0,
       "",
       {{"out.csv", kCsv}},
       ""},
      {"DriveLetterAbsolute",
       withOld("out.csv"),
       {"<dir>\\in.idd", "<dir>\\out.csv"},
       0,
       "",
       {{"out.csv", kCsv}},
       ""},
      {"DriveLetterAbsoluteForwardSlashes",
       nullptr,
       {"in.idd", "<dir/>/new.csv"},
       0,
       "",
       {{"new.csv", kCsv}},
       ""},
      {"DriveRelative", nullptr, {"in.idd", "<drive>new.csv"}, 0, "", {{"new.csv", kCsv}}, ""},
      {"LongPathPrefix",
       withOld("out.csv"),
       {"in.idd", "\\\\?\\<dir>\\out.csv"},
       0,
       "",
       {{"out.csv", kCsv}},
       ""},
      // A file's path through the device namespace is a file's: a new one is
      // made, an existing one replaced like any other.
      {"DeviceNamespaceNewFile",
       nullptr,
       {"in.idd", "\\\\.\\<dir>\\new.csv"},
       0,
       "",
       {{"new.csv", kCsv}},
       ""},
      {"DeviceNamespaceExistingFile",
       withOld("out.csv"),
       {"in.idd", "\\\\.\\<dir>\\out.csv"},
       0,
       "",
       {{"out.csv", kCsv}},
       ""},
      // Paths past MAX_PATH (260 characters), with the folder past it too:
      // the program asks for every path with a buffer that fits.
      {"LongPathNewFile",
       withFolders(kLongFolder),
       {"in.idd", "<dir>\\" + Backslashed(kLongFolder) + "\\out.csv"},
       0,
       "",
       {{kLongFolder + "/out.csv", kCsv}},
       ""},
      {"LongPathExistingFile",
       [](CaseFolder& f) {
         fs::create_directories(In(f.path, kLongFolder));
         WriteOld(f, kLongFolder + "/out.csv");
       },
       {"in.idd", Backslashed(kLongFolder) + "\\out.csv"},
       0,
       "",
       {{kLongFolder + "/out.csv", kCsv}},
       ""},
      // Windows drops a name's trailing dots and spaces.
      {"TrailingDot", nullptr, {"in.idd", "out.csv."}, 0, "", {{"out.csv", kCsv}}, ""},
      {"TrailingSpace", withOld("out.csv"), {"in.idd", "out.csv "}, 0, "", {{"out.csv", kCsv}}, ""},
      // Names Windows does not take.
      {"WildcardInTheName",
       nullptr,
       {"in.idd", "out?.csv"},
       5,
       CannotWrite("out?.csv", "Invalid filename"),
       {},
       ""},
      {"AngleBracketInTheName",
       nullptr,
       {"in.idd", "a<b.csv"},
       5,
       CannotWrite("a<b.csv", "Invalid filename"),
       {},
       ""},
      {"ControlCharactersInTheName",
       nullptr,
       {"in.idd", "no\nsuch\x1B[31m/out.csv"},
       5,
       "Cannot write \"no\\nsuch\\x1B[31m/out.csv\": Invalid filename",
       {},
       ""},
      // Names beyond the ANSI code page, in and out, and in messages.
      {"UnicodeNames",
       withUnicodeInput,
       {kUnicodeInput, kUnicodeOutput},
       0,
       "",
       {{kUnicodeOutput, kCsv}},
       ""},
      {"UnicodeNameOfAMissingFolder",
       withUnicodeInput,
       {kUnicodeInput, "fehlt ✓/Ausgabe ✓.csv"},
       5,
       CannotWrite("fehlt ✓/Ausgabe ✓.csv", "Path not found"),
       {},
       ""},
      {"UnicodeNameOfAMissingInput",
       nullptr,
       {"fehlt ✓ 東京.idd", kUnicodeOutput},
       3,
       "Cannot read \"fehlt ✓ 東京.idd\": cannot open the file: " + NoSuchFileText(),
       {{kUnicodeOutput, ""}},
       ""},
      {"UnicodeNameOfAFileWithoutTable",
       [](CaseFolder& f) {
         WriteBytes(In(f.path, "Leer ✓ 東京.hdf"), ReadBytes(Wide(kExamples + "/no-table.hdf")));
       },
       {"Leer ✓ 東京.hdf", kUnicodeOutput},
       4,
       "\"Leer ✓ 東京.hdf\" has no provider table (block kind 1, tag 0x140000); nothing written",
       {{kUnicodeOutput, ""}},
       ""},
      // The input is never its own output, however it is named: Windows'
      // names are the same in upper and lower case.
      {"TheInputItself", nullptr, {"in.idd", "in.idd"}, 5, same("in.idd"), {}, ""},
      {"TheInputInCapitals", nullptr, {"in.idd", "IN.IDD"}, 5, same("IN.IDD"), {}, ""},
      {"TheInputAfterADot", nullptr, {"in.idd", ".\\in.idd"}, 5, same(".\\in.idd"), {}, ""},
      {"TheInputWithATrailingDot", nullptr, {"in.idd", "in.idd."}, 5, same("in.idd."), {}, ""},
      {"TheInputByItsFullName",
       nullptr,
       {"in.idd", "<dir>\\in.idd"},
       5,
       same("<dir>\\in.idd"),
       {},
       ""},
      {"TheInputOnItsDrive",
       nullptr,
       {"in.idd", "<drive>in.idd"},
       5,
       same("<drive>in.idd"),
       {},
       ""},
      {"TheInputByItsLongPathInCapitals",
       nullptr,
       {"in.idd", "\\\\?\\<dir>\\IN.IDD"},
       5,
       same("\\\\?\\<dir>\\IN.IDD"),
       {},
       ""},
      {"TheUnicodeInputInCapitals",
       withUnicodeInput,
       {kUnicodeInput, "PRÜFUNG ✓ 東京.IDD"},
       5,
       same("PRÜFUNG ✓ 東京.IDD", unicodeInput),
       {},
       ""},
      // A target that another program holds open is left as it is.
      {"TargetHeldOpenWithoutSharing",
       [](CaseFolder& f) {
         WriteOld(f, "out.csv");
         Hold(f, "out.csv", 0);
       },
       {"in.idd", "out.csv"},
       5,
       CannotWrite("out.csv", sharingViolation),
       {{"out.csv", kOldContent}},
       ""},
      {"TargetHeldOpenSharingOnlyReads",
       [](CaseFolder& f) {
         WriteOld(f, "out.csv");
         Hold(f, "out.csv", FILE_SHARE_READ);
       },
       {"in.idd", "out.csv"},
       5,
       CannotWrite("out.csv", sharingViolation),
       {{"out.csv", kOldContent}},
       ""},
      // Devices are written through; no file of their name is made.
      {"DeviceNul", nullptr, {"in.idd", "NUL"}, 0, "", {}, ""},
      {"DeviceNulInLowerCase", nullptr, {"in.idd", "nul"}, 0, "", {}, ""},
      {"DeviceNulInTheDeviceNamespace", nullptr, {"in.idd", "\\\\.\\NUL"}, 0, "", {}, ""},
      // A colon after a device's name, which Windows takes away.
      {"DeviceNulWithAColon", nullptr, {"in.idd", "NUL:"}, 0, "", {}, ""},
      {"DeviceNulWithAnExtensionAndAColon", nullptr, {"in.idd", "nul.csv:"}, 0, "", {}, ""},
      {"DeviceAuxWithAColon", nullptr, {"in.idd", "aux:"}, 0, "", {}, ""},
      {"PipeWithoutServer",
       nullptr,
       {"in.idd", "\\\\.\\pipe\\tablora-test-no-such-pipe"},
       5,
       CannotWrite("\\\\.\\pipe\\tablora-test-no-such-pipe", "Path not found"),
       {},
       ""},
      // Folders.
      {"Folder",
       withFolder("out.csv"),
       {"in.idd", "out.csv"},
       5,
       CannotWrite("out.csv", "File access denied"),
       {},
       ""},
      {"FolderNamedWithASeparatorAtTheEnd",
       withFolder("out.csv"),
       {"in.idd", "out.csv\\"},
       5,
       CannotWrite("out.csv\\", "File access denied"),
       {},
       ""},
      {"MissingFolder",
       nullptr,
       {"in.idd", "no/such/out.csv"},
       5,
       CannotWrite("no/such/out.csv", "Path not found"),
       {},
       ""},
      {"MissingFolderWithBackslashes",
       nullptr,
       {"in.idd", "no\\such\\out.csv"},
       5,
       CannotWrite("no\\such\\out.csv", "Path not found"),
       {},
       ""},
      // A workbook is saved as the CSV is: made aside (in the temporary
      // folder, then beside the target), and nothing stays where it fails.
      {"WorkbookOverATargetHeldOpen",
       [](CaseFolder& f) {
         WriteOld(f, "out.xlsx");
         Hold(f, "out.xlsx", FILE_SHARE_READ);
       },
       {"in.idd", "out.xlsx"},
       5,
       CannotWrite("out.xlsx", sharingViolation),
       {{"out.xlsx", kOldContent}},
       ""},
      {"WorkbookIntoAMissingFolder",
       nullptr,
       {"in.idd", "no\\such\\out.xlsx"},
       5,
       CannotWrite("no\\such\\out.xlsx", "Path not found"),
       {},
       ""},
      {"WorkbookOverTheInput",
       nullptr,
       {"--format", "xlsx", "in.idd", "in.idd"},
       5,
       same("in.idd"),
       {},
       ""},
      {"WorkbookToADevice", nullptr, {"--format", "xlsx", "in.idd", "NUL"}, 0, "", {}, ""},
  };
}

class SaveTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST(SaveTargetSamples, TheCsvHasCrLfLineEnds) {
  ASSERT_NE(kCsv.find("\r\n"), std::string::npos);
  EXPECT_EQ(kCsv.find("\r\r"), std::string::npos);
  EXPECT_EQ(std::count(kCsv.begin(), kCsv.end(), '\n'), std::count(kCsv.begin(), kCsv.end(), '\r'));
}

TEST_P(SaveTargetTest, WritesOrRefusesAndKeepsEveryFile) {
  const TargetCase& c = GetParam();
  CaseFolder folder;
  WriteBytes(In(folder.path, "in.idd"), kInput);
  if (c.setUp) c.setUp(folder);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::vector<std::string> expectedTree = Tree(folder.path);
  for (const auto& [name, content] : c.files)
    if (!content.empty() && !std::binary_search(expectedTree.begin(), expectedTree.end(), name))
      expectedTree.insert(std::upper_bound(expectedTree.begin(), expectedTree.end(), name), name);
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(WithFolder(arg, folder));

  const ProgramRun run = RunProgram(folder.path, args, c.output);
  folder.held.clear();

  EXPECT_EQ(run.status, c.status);
  const std::string message = WithFolder(c.message, folder);
  const std::string expectedError = message.empty() ? "" : "tablora-export: " + message + "\n";
  EXPECT_TRUE(MatchesExpectedText(run.standardError, expectedError))
      << run.standardError << "expected: " << expectedError;
  EXPECT_EQ(run.standardOutput, c.standardOutput);
  EXPECT_EQ(ReadBytes(In(folder.path, "in.idd")), kInput);
  // No file made or left behind, not even a temporary one.
  EXPECT_EQ(Tree(folder.path), expectedTree);
  for (const auto& [name, content] : c.files) {
    if (content.empty()) {
      EXPECT_FALSE(fs::exists(In(folder.path, name))) << name;
    } else {
      EXPECT_EQ(ReadBytes(In(folder.path, name)), content) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, SaveTargetTest, ::testing::ValuesIn(TargetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A named pipe as OUTPUT: the program writes the CSV into it, as into a
// file, and the test, the pipe's server, reads it.
TEST(SaveTargetPipe, WritesIntoANamedPipe) {
  CaseFolder folder;
  WriteBytes(In(folder.path, "in.idd"), kInput);
  const std::vector<std::string> before = Tree(folder.path);
  std::random_device random;
  const std::string name = "\\\\.\\pipe\\tablora-test-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(random());
  winsys::Handle server(CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0,
                                         1 << 16, 0, nullptr));
  ASSERT_TRUE(server.IsOpen()) << "CreateNamedPipeW: " << GetLastError();
  std::string received;
  std::thread reader([&] {
    // On a loaded machine the program may have connected, written and
    // closed its end before this thread listens (ERROR_NO_DATA): what it
    // wrote is still in the pipe.
    if (ConnectNamedPipe(server.Get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED ||
        GetLastError() == ERROR_NO_DATA)
      received = ReadToEnd(server.Get());
  });

  const ProgramRun run = RunProgram(folder.path, {"in.idd", name});
  // Should the program not have connected, the reader is released.
  winsys::Handle(
      CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  reader.join();

  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(received, kCsv);
  EXPECT_EQ(Tree(folder.path), before);
}

// A named pipe as INPUT, whose server takes one client and writes the
// file's bytes: the program reads them all and writes the CSV. Nothing
// but the read may open the pipe, or the server's one connection is gone
// before the read ("Pipe busy").
TEST(SaveTargetPipe, ReadsANamedPipeOfOneClient) {
  CaseFolder folder;
  std::random_device random;
  const std::string name = "\\\\.\\pipe\\tablora-input-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(random());
  winsys::Handle server(CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 0, 0, nullptr));
  ASSERT_TRUE(server.IsOpen()) << "CreateNamedPipeW: " << GetLastError();
  std::thread writer([&] {
    if (!ConnectNamedPipe(server.Get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    DWORD written = 0;
    ::WriteFile(server.Get(), kInput.data(), static_cast<DWORD>(kInput.size()), &written, nullptr);
    // Closed once the client has read everything: the client's read then
    // ends.
    FlushFileBuffers(server.Get());
    server.Discard();
  });

  const ProgramRun run = RunProgram(folder.path, {name, "out.csv"});
  // Should the program not have connected, the writer is released.
  winsys::Handle(
      CreateFileW(Wide(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  writer.join();

  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(ReadBytes(In(folder.path, "out.csv")), kCsv);
  EXPECT_EQ(Tree(folder.path), std::vector<std::string>{"out.csv"});
}

// The program's own messages as the console gets them: names and options
// come through wmain in UTF-16 and are shown in UTF-8, quoted, with
// control characters escaped and backslashes as they are; a wrong command
// line is told in two lines.
TEST(ToolMessages, QuoteNamesAndOptionsAndTellUsageErrorsInTwoLines) {
  const std::string list =
      ": IDD file, version 1, 2 blocks, 176 bytes\n"
      "Block  Kind  Tag               Size\n"
      "    0     1  0x00140000          84  <- provider table, exported\n"
      "    1     3  0x00180000          16\n";
  // --list's output for a file shown as name (between the quotes).
  const auto listOf = [&](const std::string& name) {
    std::string text = "\"";
    text += name;
    text += "\"";
    return text + list;
  };
  const std::string tryHelp = "\nTry 'tablora-export --help' for more information.\n";
  const struct {
    std::vector<std::string> args;  // run in the folder, which holds in.idd and kUnicodeInput
    DWORD status;
    std::string standardOutput;
    std::string standardError;
  } cases[] = {
      {{"--list", "in.idd"}, 0, listOf("in.idd"), ""},
      {{"--list", kUnicodeInput}, 0, listOf(kUnicodeInput), ""},
      {{"--list", "<dir>\\in.idd"}, 0, listOf("<dir>\\in.idd"), ""},
      {{"--Pr\u00FCfung\x1B[2J", "in.idd", "out.csv"},
       2,
       "",
       "tablora-export: unknown option \"--Pr\u00FCfung\\x1B[2J\"" + tryHelp},
      {{"--list", "--two\nlines"},
       2,
       "",
       "tablora-export: unknown option \"--two\\nlines\"" + tryHelp},
      {{"in.idd"}, 2, "", "tablora-export: missing file name" + tryHelp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CaseFolder folder;
    WriteBytes(In(folder.path, "in.idd"), kInput);
    WriteBytes(In(folder.path, kUnicodeInput), kInput);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(WithFolder(arg, folder));
    const ProgramRun run = RunProgram(folder.path, args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.standardOutput, WithFolder(c.standardOutput, folder));
    EXPECT_EQ(run.standardError, c.standardError);
    EXPECT_EQ(Tree(folder.path), (std::vector<std::string>{kUnicodeInput, "in.idd"}));
  }
}

}  // namespace
}  // namespace tablora::test
