// HDFlib's memory on Windows: the search for room below 4 GiB, and streams
// read from a named pipe.
//
// Under Wine every allocation lands below 4 GiB anyway, so the search is
// tested on its own: the test takes the low address space itself, leaving
// at most one hole, and the file's data must land in that hole.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace hdftest {
namespace {

using hdflib::Format;

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// Reserves (which costs no memory) every free range below 4 GiB but one
// hole of holeSize bytes, none for 0; gives everything back at its end.
class LowAddressSpaceTaken {
 public:
  explicit LowAddressSpaceTaken(std::size_t holeSize) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    granule_ = system.dwAllocationGranularity;
    taken_.reserve(1 << 16);  // so that the heap does not grow while the room is taken
    // The hole in the middle of the largest free range: neither at its start
    // nor at the lowest free address.
    if (holeSize > 0) {
      std::pair<std::uintptr_t, std::uintptr_t> largest{0, 0};
      for (const auto& range : FreeRanges())
        if (range.second - range.first > largest.second - largest.first) largest = range;
      hole_ = (largest.first + (largest.second - largest.first) / 2) / granule_ * granule_;
      holeEnd_ = hole_ + holeSize;
    }
    // Taking memory may make the system place other things in low memory
    // (heap, thread stacks): walk again until nothing free is left.
    for (int pass = 0; pass < 8; ++pass) {
      const auto free = FreeRanges();
      if (free.empty()) break;
      for (const auto& [start, end] : free) {
        Take(start, std::min(end, hole_ > start ? hole_ : start));
        Take(std::max(start, holeEnd_), end);
      }
    }
  }
  LowAddressSpaceTaken(const LowAddressSpaceTaken&) = delete;
  LowAddressSpaceTaken& operator=(const LowAddressSpaceTaken&) = delete;
  ~LowAddressSpaceTaken() {
    for (void* taken : taken_) VirtualFree(taken, 0, MEM_RELEASE);
  }

  std::uintptr_t Hole() const { return hole_; }

 private:
  // The free ranges below 4 GiB outside the hole, each from its first
  // address on the allocation granularity: where a reservation may start.
  // Its length may be any number of pages.
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> FreeRanges() const {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> free;
    MEMORY_BASIC_INFORMATION range{};
    for (std::uintptr_t at = 0; at < k4GiB;
         at = reinterpret_cast<std::uintptr_t>(range.BaseAddress) + range.RegionSize) {
      if (VirtualQuery(reinterpret_cast<const void*>(at), &range, sizeof range) == 0) break;
      if (range.State != MEM_FREE) continue;
      const auto base = reinterpret_cast<std::uintptr_t>(range.BaseAddress);
      const std::uintptr_t start = (base + granule_ - 1) / granule_ * granule_;
      const std::uintptr_t end = std::min<std::uintptr_t>(base + range.RegionSize, k4GiB);
      const bool inHole = start >= hole_ && end <= holeEnd_;
      if (start < end && !inHole) free.emplace_back(start, end);
    }
    return free;
  }

  // Reserves [start, end) whole, or else what it can of its halves: the
  // system may refuse a range that crosses a boundary of its own. Within
  // one granule only the start can begin a reservation: then shorter ones
  // from there are tried, down to one page.
  void Take(std::uintptr_t start, std::uintptr_t end) {
    if (start >= end) return;
    if (void* taken =
            VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESERVE, PAGE_NOACCESS)) {
      taken_.push_back(taken);
      return;
    }
    if (end - start > granule_) {
      const std::uintptr_t middle =
          start + std::max<std::uintptr_t>((end - start) / 2 / granule_, 1) * granule_;
      Take(start, middle);
      Take(middle, end);
    } else if (end - start > kPage) {
      Take(start, start + (end - start) / 2 / kPage * kPage);
    }
  }

  static constexpr std::uintptr_t kPage = 4096;
  std::uintptr_t granule_ = 0;
  std::uintptr_t hole_ = 0;
  std::uintptr_t holeEnd_ = 0;
  std::vector<void*> taken_;
};

TEST(HdflibMemoryWindows, DataLandsInTheOnlyRoomLeftBelow4GiB) {
  constexpr std::size_t kHoleSize = std::size_t{4} << 20;
  const TemporaryFolder dir;
  const hdflib::File file = SampleFile(Format::kHdf, 3);
  const std::string path = WriteIn(dir, "file.hdf", hdflib::Encode(file));
  HDF_Read(nullptr);  // frees the region of an earlier read, so that its room is taken too

  ReadResult read;
  std::uintptr_t hole = 0;
  {
    const LowAddressSpaceTaken taken(kHoleSize);
    hole = taken.Hole();
    ASSERT_NE(hole, 0u);
    read = ReadPath(path);
  }
  ASSERT_GT(read.status, 0) << read.error;
  for (std::size_t i = 0; i < file.blocks.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    EXPECT_GE(read.infos.Blocks[i].Data, hole);
    EXPECT_LT(std::uint64_t{read.infos.Blocks[i].Data} + read.infos.Blocks[i].Size,
              hole + kHoleSize);
    EXPECT_EQ(BlockBytes(read.infos.Blocks[i]), file.blocks[i].data);
  }
}

TEST(HdflibMemoryWindows, NoLowAddressSpaceIsReported) {
  const TemporaryFolder dir;
  const std::string path = WriteIn(dir, "file.hdf", SampleBytes(Format::kHdf, 1));
  HDF_Read(nullptr);

  ReadResult read;
  {
    const LowAddressSpaceTaken taken(0);
    read = ReadPath(path);
  }
  EXPECT_EQ(read.status, HDF_E_ADDRESS_SPACE);
  EXPECT_EQ(read.error, "cannot place the file's data below 4 GiB: Cannot allocate memory");
  EXPECT_TRUE(IsAllZero(read.infos));
  // With the room back, the same file is read.
  EXPECT_GT(ReadPath(path).status, 0);
}

// A named pipe is a stream: its size is unknown until its writer closes it,
// and this one is larger than the first region for a stream.
TEST(HdflibMemoryWindows, PipesAreReadWhole) {
  hdflib::File file = SampleFile(Format::kHdf, 2);
  file.blocks[1].data.assign(300 * 1024, 0x5C);
  const Bytes bytes = hdflib::Encode(file);
  std::random_device random;
  const std::string name = "\\\\.\\pipe\\tablora-test-" + std::to_string(random());
  const HANDLE pipe = CreateNamedPipeA(
      name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 * 1024, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  // The writer closes its end when done: the reader sees ERROR_BROKEN_PIPE.
  std::thread writer([&] {
    if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
      for (std::size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 50000));
        if (!WriteFile(pipe, bytes.data() + done, chunk, &written, nullptr)) break;
        done += written;
      }
      FlushFileBuffers(pipe);  // waits until the reader has everything
    }
    CloseHandle(pipe);
  });
  const ReadResult read = ReadPath(name);
  // Had the read not connected, this lets the writer go.
  CloseHandle(CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  writer.join();

  ASSERT_GT(read.status, 0) << read.error;
  EXPECT_EQ(read.infos.FileSize, bytes.size());
  EXPECT_EQ(BlockBytes(read.infos.Blocks[1]), file.blocks[1].data);
}

}  // namespace
}  // namespace hdftest
