#include <unistd.h>

#include "tablora/export_tool.h"

int main(int argc, char** argv) {
  return tablora::RunExportTool({argv + 1, argv + argc}, STDOUT_FILENO,
                                STDERR_FILENO);
}
