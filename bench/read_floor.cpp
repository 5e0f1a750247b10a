// read-floor FILE: the least a reader of this design must do, to measure
// tablora-export --list against (bench/export.sh). It reads the file with
// read(2) into fresh memory below 4 GiB in transparent huge pages, as
// HDFlib does, then takes the CRC-32 of all of it with libdeflate, the
// fastest CRC-32 Debian packages, and prints it. No checks, no decoding.
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "read-floor: %s %s: %s\n", what, path, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read-floor FILE\n");
    return 2;
  }
  const char* path = argv[1];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return Fail("cannot open", path);
  // One byte more than the file has, as HDFlib asks for, in whole huge
  // pages aligned to one.
  const std::size_t length =
      (static_cast<std::size_t>(status.st_size) + 1 + kHugePage - 1) / kHugePage * kHugePage;
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (mapped == MAP_FAILED) return Fail("cannot map memory for", path);
  auto* data = reinterpret_cast<std::uint8_t*>(
      (reinterpret_cast<std::uintptr_t>(mapped) + kHugePage - 1) / kHugePage * kHugePage);
  madvise(data, length, MADV_HUGEPAGE);
  std::size_t size = 0;
  for (;;) {
    const ssize_t got = read(fd, data + size, length - size);
    if (got == 0) break;
    if (got < 0) return Fail("cannot read", path);
    size += static_cast<std::size_t>(got);
  }
  std::printf("%08x\n", static_cast<unsigned>(libdeflate_crc32(0, data, size)));
  return 0;
}
