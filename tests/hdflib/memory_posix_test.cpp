// HDFlib's memory where only POSIX systems have the means to test it:
// pipes named in /proc, FIFOs, and the low address space taken by mmap in a
// forked child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "test_support.h"

namespace hdftest {
namespace {

using hdflib::Format;

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// A pipe read through /proc/self/fd is a stream: its size is unknown until
// its end, and this one is larger than the first region for a stream.
TEST(HdflibMemory, StreamsAreReadWhole) {
  hdflib::File file = SampleFile(Format::kHdf, 2);
  file.blocks[1].data.assign(300 * 1024, 0x5C);
  const Bytes bytes = hdflib::Encode(file);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  const ReadResult read = ReadPath("/proc/self/fd/" + std::to_string(fds[0]));
  writer.join();
  close(fds[0]);

  ASSERT_GT(read.status, 0) << read.error;
  EXPECT_EQ(read.infos.FileSize, bytes.size());
  EXPECT_EQ(BlockBytes(read.infos.Blocks[1]), file.blocks[1].data);
}

// A FIFO is read as cat reads it: a writer that comes late is waited for,
// and what it writes is read to its end.
TEST(HdflibMemory, AFifoWaitsForItsWriter) {
  const TemporaryFolder dir;
  const std::string fifo = dir.Path() + "/input.idd";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Bytes bytes = SampleBytes(Format::kIdd, 3);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Without blocking: should the reader be gone, the writer is not stuck.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "short write";
    close(fd);
  });
  const ReadResult read = ReadPath(fifo);
  writer.join();
  ASSERT_GT(read.status, 0) << read.error;
  EXPECT_EQ(read.infos.FileSize, bytes.size());
  EXPECT_EQ(read.infos.BlockCount, 3);
}

#if defined(__x86_64__) && defined(MAP_32BIT)

bool MapFixed(std::uintptr_t address, std::size_t size) {
  void* wanted = reinterpret_cast<void*>(address);
  return mmap(wanted, size, PROT_NONE,
              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0) == wanted;
}

// Maps PROT_NONE memory over every free page of the low 2 GiB, where
// MAP_32BIT takes its memory from. The pages are taken at fixed addresses:
// the kernel starts each MAP_32BIT search at a random address, so mapping
// with MAP_32BIT until it fails can leave pages below that start free.
void ExhaustLowAddressSpace() {
  constexpr std::uintptr_t kChunk = std::uintptr_t{1} << 20;
  constexpr std::uintptr_t kPage = 4096;
  for (std::uintptr_t chunk = kChunk; chunk < (std::uintptr_t{1} << 31); chunk += kChunk) {
    if (MapFixed(chunk, kChunk)) continue;
    for (std::uintptr_t page = chunk; page < chunk + kChunk; page += kPage) MapFixed(page, kPage);
  }
}

// In a child, so that the exhausted address space does not stay: exits with
// -status, or 100 when the text is not the expected one.
[[noreturn]] void ReadWithoutLowAddressSpace(const std::string& path) {
  HDF_Read(nullptr);  // frees the region of an earlier read, so that its room is taken too
  ExhaustLowAddressSpace();
  const std::int32_t status = HDF_Read(path.c_str());
  const std::string expected = "cannot place the file's data below 4 GiB: Cannot allocate memory";
  _exit(status == HDF_E_ADDRESS_SPACE && HDF_LastErrorText() != expected ? 100 : -status);
}

TEST(HdflibMemory, NoLowAddressSpaceIsReported) {
  void* probe = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  munmap(probe, 4096);
  if (reinterpret_cast<std::uintptr_t>(probe) >= k4GiB)
    GTEST_SKIP() << "MAP_32BIT has no effect on this system";

  const TemporaryFolder dir;
  const std::string path = WriteIn(dir, "file.hdf", SampleBytes(Format::kHdf, 1));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) ReadWithoutLowAddressSpace(path);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), -HDF_E_ADDRESS_SPACE) << "100: the text differs";
}

#else

TEST(HdflibMemory, NoLowAddressSpaceIsReported) {
  GTEST_SKIP() << "MAP_32BIT has no meaning on this platform";
}

#endif

}  // namespace
}  // namespace hdftest
