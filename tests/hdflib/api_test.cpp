// Handles, null arguments and the texts of HDFlib.h.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "test_support.h"

namespace hdftest {
namespace {

// Gives a test its own folder holding one valid HDF file of two blocks. The tests share the
// library's single current file, so each one reads afresh and compares against the handle it got
// instead of a fixed number.
class HdflibHandles : public testing::Test {
 protected:
  std::int32_t ReadGood() { return HDF_Read(good_.c_str()); }
  std::int32_t ReadMissing() { return HDF_Read((dir_.Path() + "/missing").c_str()); }

  // HDF_GetInfos into a record full of garbage; expects it zero-filled.
  static std::int32_t InfosExpectingZeros(std::int32_t handle) {
    // The 0xAB fill makes sure that zeros found afterwards were written by the call and were not
    // there by chance.
    THDFInfos infos;
    std::memset(&infos, 0xAB, sizeof infos);
    const std::int32_t status = HDF_GetInfos(handle, &infos);
    EXPECT_TRUE(IsAllZero(infos)) << "handle " << handle;
    return status;
  }

  TemporaryFolder dir_;
  // Initialised after dir_ because members are set up in declaration order; the file is written
  // into that folder, so the two must not be swapped.
  std::string good_ = WriteIn(dir_, "good.hdf", SampleBytes(hdflib::Format::kHdf, 2));
};

TEST_F(HdflibHandles, EachReadIssuesTheNextHandleAndRetiresTheLast) {
  const std::int32_t first = ReadGood();
  ASSERT_GT(first, 0);
  const std::int32_t second = ReadGood();
  // Handles count up by one from read to read. The first value is not fixed, since other tests in
  // the same process may have read files before.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(InfosExpectingZeros(first), HDF_E_BAD_HANDLE);
  THDFInfos infos;
  EXPECT_EQ(HDF_GetInfos(second, &infos), HDF_OK);
  EXPECT_EQ(infos.Handle, second);
}

TEST_F(HdflibHandles, OnlyTheCurrentHandleIsAccepted) {
  const std::int32_t handle = ReadGood();
  ASSERT_GT(handle, 0);
  EXPECT_EQ(InfosExpectingZeros(0), HDF_E_BAD_HANDLE);
  // The next handle is not valid ahead of its read, although it is known which number it will be.
  EXPECT_EQ(InfosExpectingZeros(handle + 1), HDF_E_BAD_HANDLE);
  EXPECT_EQ(InfosExpectingZeros(INT32_MAX), HDF_E_BAD_HANDLE);
}

// A caller may pass the result of a read straight on without checking it: a negative handle comes
// back as the status, and the record is still zeroed. INT32_MIN, which has no text of its own, is
// handed back unchanged too.
TEST_F(HdflibHandles, NegativeHandlesComeBackAsTheirStatus) {
  ASSERT_GT(ReadGood(), 0);
  EXPECT_EQ(InfosExpectingZeros(HDF_E_TRUNCATED), HDF_E_TRUNCATED);
  EXPECT_EQ(InfosExpectingZeros(INT32_MIN), INT32_MIN);
}

TEST_F(HdflibHandles, AFailedReadRetiresThePreviousFile) {
  const std::int32_t handle = ReadGood();
  ASSERT_GT(handle, 0);
  const std::int32_t failed = ReadMissing();
  EXPECT_EQ(failed, HDF_E_OPEN);
  EXPECT_EQ(InfosExpectingZeros(failed), HDF_E_OPEN);
  // The good file's handle is dead even though nothing took its place, so a failed read leaves no
  // current file.
  EXPECT_EQ(InfosExpectingZeros(handle), HDF_E_BAD_HANDLE);
}

TEST_F(HdflibHandles, ASuccessfulReadClearsTheErrorText) {
  // The failing read comes first so that there is a text for the good read to clear.
  ASSERT_EQ(ReadMissing(), HDF_E_OPEN);
  EXPECT_STRNE(HDF_LastErrorText(), "");
  ASSERT_GT(ReadGood(), 0);
  EXPECT_STREQ(HDF_LastErrorText(), "");
}

TEST_F(HdflibHandles, NullArgumentsAreRefused) {
  const std::int32_t handle = ReadGood();
  ASSERT_GT(handle, 0);
  EXPECT_EQ(HDF_GetInfos(handle, nullptr), HDF_E_INVALID_ARGUMENT);
  // Handle 0 alone would give HDF_E_BAD_HANDLE, so this shows that the null record is noticed
  // before the handle is looked at.
  EXPECT_EQ(HDF_GetInfos(0, nullptr), HDF_E_INVALID_ARGUMENT);

  const ReadResult read = ReadPath(nullptr);
  EXPECT_EQ(read.status, HDF_E_INVALID_ARGUMENT);
  EXPECT_EQ(read.infosStatus, HDF_E_INVALID_ARGUMENT);
  EXPECT_TRUE(IsAllZero(read.infos));
  EXPECT_EQ(read.error, "the file name is null");
  EXPECT_EQ(InfosExpectingZeros(handle), HDF_E_BAD_HANDLE)
      << "a null name still releases the last file";
}

// The identity of the file read is that of the file opened, whichever name
// led there; only the last read's handle has one.
TEST_F(HdflibHandles, TheFileReadIsIdentified) {
  // Reads path and returns its identity as a (device, file) pair. If the read fails, its negative
  // status goes on as the handle, and the check for HDF_OK reports it together with the path.
  const auto identityOf = [](const std::string& path) {
    const std::int32_t read = HDF_Read(path.c_str());
    std::uint64_t device = 1, file = 1;
    EXPECT_EQ(HDF_FileIdentity(read, &device, &file), HDF_OK) << path;
    return std::pair(device, file);
  };
  // A hard link is a second name for the same file, while the copy has equal bytes in a different
  // file. Together they show that the identity comes from neither the name nor the content.
  std::filesystem::create_hard_link(good_, dir_.Path() + "/other-name.hdf");
  std::filesystem::copy_file(good_, dir_.Path() + "/copy.hdf");
  const auto identity = identityOf(good_);
  // Zero is what a refused call leaves behind, so a real file number must differ from it.
  EXPECT_NE(identity.second, 0u);
  EXPECT_EQ(identityOf(dir_.Path() + "/other-name.hdf"), identity);
  EXPECT_NE(identityOf(dir_.Path() + "/copy.hdf"), identity);

  const std::int32_t handle = ReadGood();
  ASSERT_GT(handle, 0);
  // Both start at 1 so that the zeros expected below must come from the refused call.
  std::uint64_t device = 1, file = 1;
  EXPECT_EQ(HDF_FileIdentity(handle + 1, &device, &file), HDF_E_BAD_HANDLE);
  EXPECT_EQ(device, 0u);
  EXPECT_EQ(file, 0u);
  EXPECT_EQ(HDF_FileIdentity(handle, nullptr, &file), HDF_E_INVALID_ARGUMENT);
  const std::int32_t failed = ReadMissing();
  EXPECT_EQ(HDF_FileIdentity(failed, &device, &file), HDF_E_OPEN);
  EXPECT_EQ(HDF_FileIdentity(handle, &device, &file), HDF_E_BAD_HANDLE);
}

// A read of a regular file alone reads a regular file as HDF_Read does and
// refuses anything else, retiring the previous file either way.
TEST_F(HdflibHandles, AReadOfARegularFileAloneRefusesAFolder) {
  const std::int32_t handle = HDF_ReadRegularFile(good_.c_str());
  ASSERT_GT(handle, 0);
  THDFInfos infos;
  EXPECT_EQ(HDF_GetInfos(handle, &infos), HDF_OK);
  // The count is that of the fixture's file, so the record was filled as after an ordinary read.
  EXPECT_EQ(infos.BlockCount, 2);
  EXPECT_EQ(HDF_ReadRegularFile(dir_.Path().c_str()), HDF_E_NOT_REGULAR);
  EXPECT_STREQ(HDF_LastErrorText(), "it is not a regular file");
  EXPECT_EQ(InfosExpectingZeros(handle), HDF_E_BAD_HANDLE);
  // A missing file still gives HDF_E_OPEN; HDF_E_NOT_REGULAR is kept for something that exists but
  // is of the wrong kind.
  EXPECT_EQ(HDF_ReadRegularFile((dir_.Path() + "/missing").c_str()), HDF_E_OPEN);
  EXPECT_EQ(HDF_ReadRegularFile(nullptr), HDF_E_INVALID_ARGUMENT);
}

// The bytes read are the file's whole content, as the library holds it,
// for the last read's handle alone.
TEST_F(HdflibHandles, TheBytesReadAreTheFilesForItsHandleOnly) {
  // Three blocks in the IDD format, unlike the fixture's file, so that the loop below has several
  // offsets to compare.
  const Bytes file = SampleBytes(hdflib::Format::kIdd, 3);
  const std::string path = WriteIn(dir_, "three.idd", file);
  const std::int32_t handle = HDF_Read(path.c_str());
  ASSERT_GT(handle, 0);
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  ASSERT_EQ(HDF_FileBytes(handle, &bytes, &size), HDF_OK);
  // Fatal, because the next line builds a copy from this pointer.
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(Bytes(bytes, bytes + size), file);
  THDFInfos infos;
  ASSERT_EQ(HDF_GetInfos(handle, &infos), HDF_OK);
  EXPECT_EQ(size, infos.FileSize);
  // The blocks' data lies in those bytes, at their offsets.
  for (int i = 0; i < infos.BlockCount; ++i)
    EXPECT_EQ(HDF_BlockData(&infos.Blocks[i]), bytes + infos.Blocks[i].Offset) << "block " << i;

  // Either output pointer being null is refused, even with the current handle.
  EXPECT_EQ(HDF_FileBytes(handle, nullptr, &size), HDF_E_INVALID_ARGUMENT);
  EXPECT_EQ(HDF_FileBytes(handle, &bytes, nullptr), HDF_E_INVALID_ARGUMENT);
  EXPECT_EQ(HDF_FileBytes(handle + 1, &bytes, &size), HDF_E_BAD_HANDLE);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(size, 0u);
  const std::int32_t failed = ReadMissing();
  // The refused call above has cleared both outputs, so they get non-zero values again; otherwise
  // the last two checks would pass without the library doing anything.
  bytes = file.data();
  size = 1;
  EXPECT_EQ(HDF_FileBytes(failed, &bytes, &size), HDF_E_OPEN);
  EXPECT_EQ(HDF_FileBytes(handle, &bytes, &size), HDF_E_BAD_HANDLE);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(size, 0u);
}

// Besides the named statuses the table holds three values without a meaning of their own: a
// positive one, which as the result of a read would be a handle, and two negative ones. They share
// one fallback text, so the function returns a usable string for them as well.
TEST(HdflibStatusText, NamesEveryStatus) {
  const std::pair<std::int32_t, const char*> texts[] = {
      {HDF_OK, "success"},
      {HDF_E_INVALID_ARGUMENT, "invalid argument"},
      {HDF_E_OPEN, "cannot open the file"},
      {HDF_E_READ, "cannot read the file"},
      {HDF_E_TOO_LARGE, "the file is larger than 256 MiB"},
      {HDF_E_NOT_RECOGNISED, "not an HDF or IDD file"},
      {HDF_E_VERSION, "unsupported format version"},
      {HDF_E_TRUNCATED, "the file is truncated"},
      {HDF_E_HEADER_CHECKSUM, "checksum mismatch in the header"},
      {HDF_E_TOO_MANY_BLOCKS, "more than 16 blocks"},
      {HDF_E_OUT_OF_RANGE, "a block lies beyond the end of the file"},
      {HDF_E_BLOCK_CHECKSUM, "checksum mismatch in a block"},
      {HDF_E_MALFORMED, "malformed file"},
      {HDF_E_ADDRESS_SPACE, "cannot place the file's data below 4 GiB"},
      {HDF_E_BAD_HANDLE, "not the handle of the last file read"},
      {HDF_E_NO_IDENTITY, "the system told no identity for the file"},
      {HDF_E_NOT_REGULAR, "not a regular file"},
      {1, "unknown status"},
      {-17, "unknown status"},
      {INT32_MIN, "unknown status"},
  };
  // The checks in the loop are not fatal, so one run lists every text that differs.
  for (const auto& [status, text] : texts)
    EXPECT_STREQ(HDF_StatusText(status), text) << "status " << status;
}

}  // namespace
}  // namespace hdftest
