// Write errors through a descriptor, as POSIX systems give them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "export_test_support.h"

namespace tablora::test {
namespace {

// One record of sixteen bytes; its values do not matter, as neither write below can succeed.
constexpr char kRecord[] = "00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08";

TEST(WriteTable, ReportsWriteErrors) {
  const LowMemoryTable table(HexBytes(kRecord));
  // This device opens normally but fails each write with ENOSPC, so the error comes from
  // WriteTable itself.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  try {
    WriteTable(full, table.Data(), table.Size());
    // Records the failure without throwing, so the descriptor is still closed below.
    ADD_FAILURE() << "writing to /dev/full succeeded";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), "Disk full");
    EXPECT_EQ(error.Code(), std::errc::no_space_on_device);
  }
  close(full);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  try {
    WriteTable(pipeFds[0], table.Data(), table.Size());  // the reading end
    ADD_FAILURE() << "writing to the reading end of a pipe succeeded";
  } catch (const EInOutError& error) {
    // EBADF, 9 here: the descriptor is open, but not for writing.
    EXPECT_STREQ(error.what(), "I/O error 9 (Bad file descriptor)");
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
}  // namespace tablora::test
