// What tablora-export's tests share: the samples and a fixture that runs
// the program's library with captured output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "tablora/export_tool.h"
#include "temporary_folder.h"

namespace tablora {

namespace fs = std::filesystem;
using test::Capture;

inline const std::string kExamples = TABLORA_EXAMPLES_DIR;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ExportTool : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) { return RunExportTool(args, out_.Fd(), err_.Fd()); }

  Capture out_, err_;
  const test::TemporaryFolder folder_;
  const fs::path dir_ = folder_.Path();
};

}  // namespace tablora
