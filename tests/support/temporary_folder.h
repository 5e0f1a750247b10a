// Temporary folders and whole-file reading and writing for tests.
#pragma once

#include <string>
#include <vector>

namespace tablora::test {

// A fresh folder below the system's temporary folder, removed with all its
// content at the end. Throws std::system_error when it cannot be made.
class TemporaryFolder {
 public:
  TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, hidden ones included, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// The names in folder, hidden ones included, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// The whole content of a file; WriteFile creates or replaces one. Both
// throw std::runtime_error on failure.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// Whether anything, a dangling link included, has the name path.
bool Exists(const std::string& path);

}  // namespace tablora::test
