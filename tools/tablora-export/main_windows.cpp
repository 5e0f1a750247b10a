// tablora-export on Windows. The command line comes in UTF-16 (wmain) and
// is passed on in UTF-8, the encoding of every file name inside, so that
// any name works whatever the code page. The standard streams are binary:
// the CSV's CR LF must not become CR CR LF.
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const ConsoleInUtf8 console;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tablora::winsys::Utf8(argv[i]));
  return tablora::RunExportTool(args, _fileno(stdout), _fileno(stderr));
}
