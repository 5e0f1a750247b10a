// A row of the table of failed reads (malformed_test.cpp). The rows that
// depend on the file system come from the platform's own file.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace hdftest {

// Makes the file of a row inside dir and returns its path ("" when this
// machine cannot make it).
using FileMaker = std::function<std::string(const TemporaryFolder& dir)>;

struct MalformedCase {
  const char* name;
  FileMaker file;
  std::int32_t status;
  std::string text;  // kSystemWords in it stands for the system's words
};

inline void PrintTo(const MalformedCase& row, std::ostream* out) { *out << row.name; }

inline const std::string kTooLarge = "the file is larger than 256 MiB";

// Missing files, folders, devices and the like, as this system has them.
std::vector<MalformedCase> FileSystemCases();

}  // namespace hdftest
