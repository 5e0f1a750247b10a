// The command-line exporter: tablora-export INPUT OUTPUT.
#pragma once

#include <string>
#include <vector>

namespace tablora {

// Exit statuses of tablora-export.
enum ExitStatus : int {
  kExitSuccess = 0,
  kExitUsage = 2,        // wrong usage
  kExitUnreadable = 3,   // the input cannot be read
  kExitNoTable = 4,      // the input has no provider table
  kExitWriteFailed = 5,  // the output cannot be written
};

// Runs tablora-export with args (without the program's name), writing its
// text and CSV output to outFd and its messages to errFd.
int RunExportTool(const std::vector<std::string>& args, int outFd, int errFd);

}  // namespace tablora
