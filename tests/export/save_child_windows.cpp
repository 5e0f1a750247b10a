// A save that stops in its first write, for tests that end it there:
// save_child_windows TARGET MARKER saves a table to TARGET, and when the
// temporary file is open and being written, creates MARKER and waits for
// ever.
#include <cstdio>
#include <string>

#include "export_test_support.h"
#include "file_ops_support_windows.h"

namespace {

class StallingOps : public tablora::test::ForwardingFileOps {
 public:
  explicit StallingOps(std::string marker) : marker_(std::move(marker)) {}

  BOOL Write(HANDLE, const void*, DWORD, DWORD*) override {
    tablora::test::WriteFile(marker_, "writing\n");
    Sleep(INFINITE);
    return FALSE;
  }

 private:
  std::string marker_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: save_child_windows TARGET MARKER\n");
    return 2;
  }
  const tablora::test::LowMemoryTable table(tablora::test::RandomRecords(100, 1));
  StallingOps ops(argv[2]);
  std::fprintf(stderr, "%s\n", tablora::test::ExportError(argv[1], table.Block(), {}, ops).c_str());
  return 1;
}
