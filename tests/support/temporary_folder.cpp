/*
 * Gives tests a folder of their own and whole-file access, converting between UTF-8 names and file
 * system paths at the edges. The constructor claims a new name and keeps it in path_, on which
 * Names and the destructor then work. Cleaning up ignores errors, whereas reading and writing
 * files throw.
 */
#include "temporary_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace tablora::test {

namespace {

// Names are UTF-8 in the tests as in Tablora, on every system; on Windows
// the file system's paths are UTF-16.
std::filesystem::path PathOf(const std::string& name) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, char>)
    return name;
  else
    return std::u8string(name.begin(), name.end());
}

std::string NameOf(const std::filesystem::path& path) {
  // The generic form has forward slashes on Windows too, which fits the "/" that Path(name) adds.
  const std::u8string name = path.generic_u8string();
  return {name.begin(), name.end()};
}

}  // namespace

// create_directory makes the folder only when the name is new, as mkdtemp
// does; then, as mkdtemp's, it is for its owner alone.
TemporaryFolder::TemporaryFolder() {
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "tablora-test-%08x", static_cast<unsigned>(random()));
    const std::filesystem::path path = parent / name;
    // False means that a folder of this name is already there, so the next attempt draws another
    // number; a failure such as a missing parent throws at once.
    if (std::filesystem::create_directory(path)) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
      path_ = NameOf(path);
      return;
    }
  }
  throw std::system_error(std::make_error_code(std::errc::file_exists),
                          "no new temporary folder in " + parent.string());
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // With the error_code, a failed removal does not throw out of the destructor, which would end
  // the test program.
  std::filesystem::remove_all(PathOf(path_), ignored);
}

std::vector<std::string> TemporaryFolder::Names() const { return FolderNames(path_); }

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder))) {
    names.push_back(NameOf(entry.path().filename()));
  }
  // directory_iterator promises no order, so tests can compare the list only once it is sorted.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing here brings out an error that would otherwise arise only in the stream's destructor,
  // which reports none.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  std::error_code error;
  // Looks at a link itself, not its target. Any error counts as absence, as for a name in a folder
  // that may not be searched.
  const std::filesystem::file_status status = std::filesystem::symlink_status(PathOf(path), error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace tablora::test
