/*
 * Passes the arguments after the program's name to RunExportTool on POSIX.
 */
#include <unistd.h>

#include "tablora/export_tool.h"
#include "tablora/save_file.h"

int main(int argc, char** argv) {
  tablora::OpenStandardDescriptors();
  return tablora::RunExportTool({argv + 1, argv + argc}, STDOUT_FILENO, STDERR_FILENO);
}
