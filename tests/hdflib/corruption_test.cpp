// Every truncation and every single-byte change of a valid file is refused
// with a zeroed record: every byte of both formats is either covered by a
// CRC-32 (which catches any change of one byte) or is one, or is a magic.
#include <gtest/gtest.h>

#include "test_support.h"

namespace hdftest {
namespace {

class HdflibCorruption : public testing::TestWithParam<hdflib::Format> {
 protected:
  void ExpectRefused(const Bytes& bytes, const std::string& what) {
    const ReadResult read = ReadPath(WriteIn(dir_, "file", bytes));
    EXPECT_LT(read.status, 0) << what;
    EXPECT_NE(read.error, "") << what;
    EXPECT_TRUE(IsAllZero(read.infos)) << what;
  }

  TemporaryFolder dir_;
  const Bytes original_ = SampleBytes(GetParam(), 3);
};

TEST_P(HdflibCorruption, TheOriginalIsRead) {
  EXPECT_GT(ReadPath(WriteIn(dir_, "file", original_)).status, 0);
}

TEST_P(HdflibCorruption, EveryTruncationIsRefused) {
  for (std::size_t length = 0; length < original_.size(); ++length) {
    ExpectRefused(Bytes(original_.begin(), original_.begin() + length),
                  "length " + std::to_string(length));
  }
}

TEST_P(HdflibCorruption, EverySingleByteChangeIsRefused) {
  for (std::size_t pos = 0; pos < original_.size(); ++pos) {
    for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      Bytes changed = original_;
      changed[pos] ^= mask;
      ExpectRefused(changed, "byte " + std::to_string(pos) + " ^ " + std::to_string(mask));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, HdflibCorruption,
                         testing::Values(hdflib::Format::kHdf, hdflib::Format::kIdd),
                         [](const auto& info) {
                           return info.param == hdflib::Format::kHdf ? "Hdf" : "Idd";
                         });

}  // namespace
}  // namespace hdftest
