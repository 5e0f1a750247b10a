// hdf_read_replay FILE_OR_FOLDER...: runs the fuzz target once over every
// file given and every file inside the folders given, without libFuzzer.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

void Replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. An empty file
  // still runs the target, with length 0.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path given = argv[i];
    // Whatever is not a folder is replayed as given; inside folders only regular files count.
    if (!fs::is_directory(given)) {
      Replay(given);
      ++count;
      continue;
    }
    for (const auto& entry : fs::recursive_directory_iterator(given)) {
      if (!entry.is_regular_file()) continue;
      Replay(entry.path());
      ++count;
    }
  }
  std::cout << "replayed " << count << " inputs\n";
  // Finding nothing is a failure, so that an empty folder does not pass for a successful run.
  if (count == 0) std::cerr << "hdf_read_replay: no inputs found\n";
  return count == 0 ? 1 : 0;
}
