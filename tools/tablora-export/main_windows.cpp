// tablora-export on Windows. The command line comes in UTF-16 (wmain) and
// is passed on in UTF-8, the encoding of every file name inside, so that
// any name works whatever the code page. The standard streams are binary:
// the CSV's CR LF must not become CR CR LF. Ctrl+C and Ctrl+Break end the
// program with Windows' status for them, under Wine too.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>
#include <vector>

#include "tablora/export_tool.h"
#include "tablora/winsys.h"

namespace {

// Messages name files in UTF-8: the console shows them so while the
// program runs, and gets its code page back at the end.
class ConsoleInUtf8 {
 public:
  ConsoleInUtf8() : previous_(GetConsoleOutputCP()) {
    if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ConsoleInUtf8(const ConsoleInUtf8&) = delete;
  ConsoleInUtf8& operator=(const ConsoleInUtf8&) = delete;
  ~ConsoleInUtf8() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
  }

 private:
  UINT previous_;
};

// Called after the save's own handler, which removes what it made: ends
// the program as Windows' default handling does, with STATUS_CONTROL_C_EXIT
// (Wine's would end it with status 0, as if it had succeeded).
BOOL WINAPI EndInterrupted(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const ConsoleInUtf8 console;
  SetConsoleCtrlHandler(EndInterrupted, TRUE);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tablora::winsys::Utf8(argv[i]));
  return tablora::RunExportTool(args, _fileno(stdout), _fileno(stderr));
}
