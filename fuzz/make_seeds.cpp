// hdf_make_seeds FOLDER: writes the fuzzing seeds, made with the writer:
// valid files of both formats with 0, 1, several and 16 blocks, files just
// past a limit or slightly damaged, and the sample files of examples/.
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hdflib/writer.h"
#include "sample_files.h"

namespace {

using hdflib::Format;
using Bytes = std::vector<std::uint8_t>;

// Varies the blocks by index: kinds cycle through 1, 2 and 3, tags alternate between 0x100000 and
// 0x140000, and payloads grow by 5 bytes. Block 0 is empty, block 2 holds ten bytes of 0xF2, and
// block 16 holds 80 bytes of 0x00, as 0xF0 + 16 is cut to eight bits.
hdflib::File Blocks(Format format, std::size_t count) {
  hdflib::File file{format, 0x00000001, {}};
  for (std::size_t i = 0; i < count; ++i) {
    Bytes payload(i * 5, static_cast<std::uint8_t>(0xF0 + i));
    file.blocks.push_back(hdflib::Block{static_cast<std::uint8_t>(i % 3 + 1),
                                        static_cast<std::uint32_t>(0x100000 + 0x40000 * (i % 2)),
                                        payload, 0, 1});
  }
  return file;
}

void Put(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // One check serves all steps: a failed open or write leaves the stream in a failed state, and
  // the flush brings out errors still held back by the buffer.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void WriteSeeds(const std::string& folder, Format format, const std::string& extension) {
  // 16 blocks are the most the reader takes, so 17 must be refused.
  for (const std::size_t count : {0, 1, 3, 16, 17}) {
    Put(folder + "/blocks-" + std::to_string(count) + extension,
        hdflib::Encode(Blocks(format, count)));
  }
  const Bytes valid = hdflib::Encode(Blocks(format, 3));
  Put(folder + "/cut" + extension, Bytes(valid.begin(), valid.end() - 1));
  Bytes longer = valid;
  longer.push_back(0x00);
  Put(folder + "/longer" + extension, longer);
  Bytes damaged = valid;
  // Flips one bit and leaves the checksums as they were, so they no longer match.
  damaged[damaged.size() / 2] ^= 0x01;
  Put(folder + "/damaged" + extension, damaged);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: hdf_make_seeds FOLDER\n";
    return 2;
  }
  try {
    WriteSeeds(argv[1], Format::kHdf, ".hdf");
    WriteSeeds(argv[1], Format::kIdd, ".idd");
    tablora::examples::WriteSampleFiles(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "hdf_make_seeds: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
