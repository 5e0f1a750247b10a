// Reading a whole file into one low region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "low_region.h"

namespace hdflib {

// The identity of an open file as the system tells it: the device and the
// file's number on it (POSIX st_dev and st_ino; on Windows the volume's
// serial number and the file index).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

struct FileImage {
  LowRegion region;
  std::size_t size = 0;     // bytes of the file at the start of the region
  bool identified = false;  // whether the system told `id`
  FileId id;

  std::span<const std::uint8_t> Bytes() const { return {region.Data(), size}; }
};

// Reads the file at path (a regular file, or a stream such as a pipe or a
// device) with the system's reads. On Windows, path is UTF-8. Throws Failure with HDF_E_OPEN,
// HDF_E_READ, HDF_E_TOO_LARGE or HDF_E_ADDRESS_SPACE; with regularOnly,
// HDF_E_NOT_REGULAR for anything but a regular file, as the file opened
// is, before anything is read or waited for.
FileImage ReadFileImage(const char* path, bool regularOnly);

// The text of HDF_E_NOT_REGULAR's failure.
inline constexpr char kNotRegularText[] = "it is not a regular file";

// For the platform's ReadFileImage (file_image.cpp): reads up to room bytes
// of the open file into `into` and returns how many, 0 at the end of the
// file; throws Failure when the system fails.
using ReadSome = std::function<std::size_t(std::uint8_t* into, std::size_t room)>;

// Reads a regular file of the size the system gives, or a stream to its
// end; both check the limit and throw Failure(HDF_E_TOO_LARGE) beyond it.
FileImage ReadKnownSize(std::uint64_t size, const ReadSome& readSome);
FileImage ReadStream(const ReadSome& readSome);
[[noreturn]] void FailTooLarge();

}  // namespace hdflib
