// libFuzzer target: HDF_Read over any bytes. Whatever the input, the read
// either succeeds with a record whose blocks are the file's own bytes, or
// fails with a negative status and an all-zero record; anything else aborts.
// Each input is read twice: as it is, and with its checksums made right, so
// that mutations reach the checks that lie behind the checksums.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HDFlib.h"
#include "hdflib/writer.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

bool IsZero(const void* bytes, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < length; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Each input goes into one memfd, which HDF_Read opens through /proc.
class InputFile {
 public:
  InputFile()
      : fd_(memfd_create("hdf-read-fuzz", MFD_CLOEXEC)),
        path_("/proc/self/fd/" + std::to_string(fd_)) {
    Require(fd_ >= 0);
  }

  const char* Hold(const std::uint8_t* data, std::size_t size) {
    Require(ftruncate(fd_, 0) == 0);
    for (std::size_t done = 0; done < size;) {
      const ssize_t written = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      Require(written > 0);
      done += static_cast<std::size_t>(written);
    }
    return path_.c_str();
  }

 private:
  int fd_;
  std::string path_;
};

void CheckBlocks(const THDFInfos& infos, const std::uint8_t* data, std::size_t size) {
  volatile std::uint32_t sum = 0;
  std::uint64_t dataSize = 0;
  for (std::size_t i = 0; i < infos.BlockCount; ++i) {
    const THDFBlock& block = infos.Blocks[i];
    Require(std::uint64_t{block.Data} + block.Size < (std::uint64_t{1} << 32));
    Require(std::uint64_t{block.Offset} + block.Size <= size);
    const std::uint8_t* bytes = HDF_BlockData(&block);
    for (std::size_t j = 0; j < block.Size; ++j) sum = sum + bytes[j];
    Require(std::memcmp(bytes, data + block.Offset, block.Size) == 0);
    dataSize += block.Size;
  }
  Require(dataSize == infos.DataSize);
}

void CheckSuccess(std::int32_t handle, const THDFInfos& infos, const std::uint8_t* data,
                  std::size_t size) {
  Require(infos.RecordSize == sizeof infos && infos.Handle == handle && infos.FileSize == size);
  Require(infos.Format == HDF_FORMAT_HDF || infos.Format == HDF_FORMAT_IDD);
  Require(infos.Capacity == HDF_MAX_BLOCKS && infos.BlockCount <= HDF_MAX_BLOCKS);
  Require(HDF_LastErrorText()[0] == '\0');
  CheckBlocks(infos, data, size);
  const std::size_t unused = HDF_MAX_BLOCKS - infos.BlockCount;
  Require(IsZero(&infos.Blocks[infos.BlockCount], unused * sizeof(THDFBlock)));
}

// The handle of an earlier successful read is no longer accepted.
void CheckStale(std::int32_t handle) {
  THDFInfos infos;
  std::memset(&infos, 0xAB, sizeof infos);
  Require(HDF_GetInfos(handle, &infos) == HDF_E_BAD_HANDLE && IsZero(&infos, sizeof infos));
}

using Bytes = std::vector<std::uint8_t>;

// The input with every checksum the reader would check made right.
Bytes WithChecksumsFixed(const std::uint8_t* data, std::size_t size) {
  Bytes file(data, data + size);
  hdflib::MendChecksums(file);
  return file;
}

void ReadAndCheck(InputFile& input, const std::uint8_t* data, std::size_t size) {
  static std::int32_t earlier = 0;

  const std::int32_t handle = HDF_Read(input.Hold(data, size));
  THDFInfos infos;
  std::memset(&infos, 0xAB, sizeof infos);
  const std::int32_t status = HDF_GetInfos(handle, &infos);
  if (handle > 0) {
    Require(status == HDF_OK);
    CheckSuccess(handle, infos, data, size);
  } else {
    Require(handle < 0 && status == handle && IsZero(&infos, sizeof infos) &&
            HDF_LastErrorText()[0] != '\0');
  }
  if (earlier > 0 && earlier != handle) CheckStale(earlier);
  if (handle > 0) earlier = handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InputFile input;
  ReadAndCheck(input, data, size);
  const Bytes fixed = WithChecksumsFixed(data, size);
  if (!std::equal(fixed.begin(), fixed.end(), data))
    ReadAndCheck(input, fixed.data(), fixed.size());
  return 0;
}
