// HDFlib.h: the C interface over the file reading and the decoder.
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "HDFlib.h"
#include "decoder.h"
#include "failure.h"
#include "file_image.h"

namespace {

using hdflib::Decoded;
using hdflib::Failure;
using hdflib::FileImage;

// The last file read successfully: its data and its finished record.
struct CurrentFile {
  hdflib::LowRegion region;
  // 0 means that no file is held; NextHandle never gives it out.
  std::int32_t handle = 0;
  THDFInfos infos{};
  bool identified = false;
  hdflib::FileId id;
};

CurrentFile& Current() {
  static CurrentFile current;
  return current;
}

std::string& LastError() {
  static std::string text;
  return text;
}

// Handles run from 1 to 2147483647 and then start at 1 again, so 0 and the negative numbers stay
// free for "no file" and for statuses. Testing before adding keeps the signed sum from
// overflowing.
std::int32_t NextHandle() {
  static std::int32_t last = 0;
  last = last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
  return last;
}

THDFInfos Describe(const Decoded& decoded, const FileImage& image) {
  THDFInfos infos{};
  infos.RecordSize = sizeof(THDFInfos);
  infos.Format = decoded.format;
  infos.Version = decoded.version;
  infos.FileSize = static_cast<std::uint32_t>(image.size);
  infos.FileFlags = decoded.fileFlags;
  infos.Capacity = HDF_MAX_BLOCKS;
  infos.BlockCount = decoded.blockCount;
  for (std::size_t i = 0; i < decoded.blockCount; ++i) {
    infos.Blocks[i] = decoded.blocks[i];
    // A region at 0x10000000 and an Offset of 0x40 give Data 0x10000040. The decoder knows only
    // offsets; the address depends on where the region was placed.
    infos.Blocks[i].Data = image.region.Address(decoded.blocks[i].Offset);
    infos.DataSize += decoded.blocks[i].Size;
  }
  return infos;
}

// Decode runs first: when it throws, no handle is used up and Current() stays as empty as Read
// left it.
std::int32_t Accept(FileImage image) {
  THDFInfos infos = Describe(hdflib::Decode(image.Bytes()), image);
  image.region.MakeReadOnly();
  infos.Handle = NextHandle();
  // Moving the region hands over the mapping, not the bytes, so the Data addresses that Describe
  // worked out stay valid.
  Current() = CurrentFile{std::move(image.region), infos.Handle, infos, image.identified, image.id};
  return infos.Handle;
}

// Storing the text can itself run out of memory. The text is then dropped, and the caller still
// gets the status instead of a terminated process.
std::int32_t Refuse(std::int32_t status, const char* text) noexcept {
  try {
    LastError() = text;
  } catch (...) {
    LastError().clear();
  }
  return status;
}

// HDF_OK for the handle of the file read last; else what a call on handle
// returns: a failed read's status as it is, any other number a bad handle.
int32_t HandleStatus(int32_t handle) {
  const CurrentFile& current = Current();
  // After a failed read current.handle is 0, so the first test keeps a caller's 0 from passing as
  // valid. With file 8 held, 8 is accepted and 7 is a bad handle.
  if (current.handle != 0 && handle == current.handle) return HDF_OK;
  return handle < 0 ? handle : HDF_E_BAD_HANDLE;
}

// Reads the file at fileName; with regularOnly, only a regular file.
int32_t Read(const char* fileName, bool regularOnly) noexcept {
  // The old region is released before the new one is mapped, so the two need not fit below 4 GiB
  // together. Every address given out for the old file ends here, even if this read fails.
  Current() = CurrentFile{};
  LastError().clear();
  try {
    if (fileName == nullptr) return Refuse(HDF_E_INVALID_ARGUMENT, "the file name is null");
    return Accept(hdflib::ReadFileImage(fileName, regularOnly));
  } catch (const Failure& failure) {
    // No exception may cross into C callers, so each one ends as a status here.
    return Refuse(failure.Status(), failure.what());
  } catch (const std::bad_alloc&) {
    return Refuse(HDF_E_READ, "cannot read the file: out of memory");
  } catch (...) {
    return Refuse(HDF_E_READ, "cannot read the file");
  }
}

}  // namespace

extern "C" {

int32_t HDF_Read(const char* fileName) { return Read(fileName, false); }

int32_t HDF_ReadRegularFile(const char* fileName) { return Read(fileName, true); }

int32_t HDF_GetInfos(int32_t handle, THDFInfos* infos) {
  if (infos == nullptr) return HDF_E_INVALID_ARGUMENT;
  const int32_t status = HandleStatus(handle);
  if (status != HDF_OK) {
    std::memset(infos, 0, sizeof *infos);
    return status;
  }
  // The copy's Data addresses still point into the held region and last only until the next read.
  std::memcpy(infos, &Current().infos, sizeof *infos);
  return HDF_OK;
}

int32_t HDF_FileIdentity(int32_t handle, uint64_t* device, uint64_t* file) {
  // With a null argument neither output is touched; on later failures both are 0.
  if (device == nullptr || file == nullptr) return HDF_E_INVALID_ARGUMENT;
  *device = *file = 0;
  if (const int32_t status = HandleStatus(handle); status != HDF_OK) return status;
  const CurrentFile& current = Current();
  if (!current.identified) return HDF_E_NO_IDENTITY;
  *device = current.id.device;
  *file = current.id.file;
  return HDF_OK;
}

// The bytes are lent, not copied: they belong to the current file, are read-only where the system
// can protect them, and go with the next read.
int32_t HDF_FileBytes(int32_t handle, const uint8_t** bytes, uint32_t* size) {
  if (bytes == nullptr || size == nullptr) return HDF_E_INVALID_ARGUMENT;
  *bytes = nullptr;
  *size = 0;
  if (const int32_t status = HandleStatus(handle); status != HDF_OK) return status;
  const CurrentFile& current = Current();
  *bytes = current.region.Data();
  *size = current.infos.FileSize;
  return HDF_OK;
}

const char* HDF_StatusText(int32_t status) {
  switch (status) {
    case HDF_OK:
      return "success";
    case HDF_E_INVALID_ARGUMENT:
      return "invalid argument";
    case HDF_E_OPEN:
      return "cannot open the file";
    case HDF_E_READ:
      return "cannot read the file";
    case HDF_E_TOO_LARGE:
      return hdflib::kTooLargeText;
    case HDF_E_NOT_RECOGNISED:
      return "not an HDF or IDD file";
    case HDF_E_VERSION:
      return "unsupported format version";
    case HDF_E_TRUNCATED:
      return "the file is truncated";
    case HDF_E_HEADER_CHECKSUM:
      return "checksum mismatch in the header";
    case HDF_E_TOO_MANY_BLOCKS:
      return hdflib::kTooManyBlocksText;
    case HDF_E_OUT_OF_RANGE:
      return "a block lies beyond the end of the file";
    case HDF_E_BLOCK_CHECKSUM:
      return "checksum mismatch in a block";
    case HDF_E_MALFORMED:
      return "malformed file";
    case HDF_E_ADDRESS_SPACE:
      return "cannot place the file's data below 4 GiB";
    case HDF_E_BAD_HANDLE:
      return "not the handle of the last file read";
    case HDF_E_NO_IDENTITY:
      return "the system told no identity for the file";
    case HDF_E_NOT_REGULAR:
      return "not a regular file";
    default:
      return "unknown status";
  }
}

// Only Read changes this text: it is empty after a success, and a bad handle passed to the other
// calls leaves it alone. The pointer is good until the next read.
const char* HDF_LastErrorText(void) { return LastError().c_str(); }

}  // extern "C"
