// Tablora.exe: Tablora's window on Windows.
//
//   Tablora.exe [FILE]
//
// With FILE the window reads that file once it shows. The command line
// comes in UTF-16 and goes on in UTF-8, the encoding of every name inside.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "main_window.h"
#include "tablora/save_file.h"
#include "tablora/winsys.h"

namespace {

// The arguments after the program's name.
std::vector<std::string> CommandLineFiles() {
  std::vector<std::string> files;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return files;
  try {
    for (int i = 1; i < count; ++i) files.push_back(tablora::winsys::Utf8(arguments[i]));
  } catch (...) {
    LocalFree(arguments);
    throw;
  }
  LocalFree(arguments);
  return files;
}

int ReportFailure(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), L"Tablora", MB_OK | MB_ICONERROR);
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  try {
    tablora::OpenStandardDescriptors();
    const std::vector<std::string> files = CommandLineFiles();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    tablora::win32::MainWindow window(instance);
    if (!window.Create())
      return ReportFailure(L"Cannot create the window (error " + std::to_wstring(GetLastError()) +
                           L").");
    window.Show(showCommand);
    window.OpenCommandLine(files);

    MSG message{};
    BOOL status;
    while ((status = GetMessageW(&message, nullptr, 0, 0)) > 0) window.Dispatch(message);
    return status == 0 ? int(message.wParam) : 1;
  } catch (const std::exception& e) {
    return ReportFailure(tablora::winsys::Utf16(e.what()));
  } catch (...) {
    return ReportFailure(L"An unknown error occurred.");
  }
}
