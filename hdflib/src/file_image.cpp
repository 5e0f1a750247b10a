// Reading a file into a low region, whatever the system: the platform's
// file opens the file and supplies its reads.
#include <algorithm>
#include <cstring>
#include <utility>

#include "HDFlib.h"
#include "failure.h"
#include "file_image.h"

namespace hdflib {

namespace {

constexpr std::size_t kMaxSize = HDF_MAX_FILE_SIZE;

// Moves the image into a region twice as large (at most one byte over the
// limit, which is enough to notice a file that is too large).
void Grow(FileImage& image) {
  LowRegion larger(std::min(2 * image.region.Length(), kMaxSize + 1));
  std::memcpy(larger.Data(), image.region.Data(), image.size);
  image.region = std::move(larger);
}

// Reads until the end of the file into image, grown as needed.
void ReadAll(const ReadSome& readSome, FileImage& image) {
  for (;;) {
    if (image.size == image.region.Length()) Grow(image);
    const std::size_t got =
        readSome(image.region.Data() + image.size, image.region.Length() - image.size);
    if (got == 0) return;
    image.size += got;
    if (image.size > kMaxSize) FailTooLarge();
  }
}

}  // namespace

void FailTooLarge() { throw Failure(HDF_E_TOO_LARGE, kTooLargeText); }

FileImage ReadKnownSize(std::uint64_t size, const ReadSome& readSome) {
  if (size > kMaxSize) FailTooLarge();
  // One byte more than the file has, so that a file growing meanwhile is noticed.
  FileImage image{LowRegion(static_cast<std::size_t>(size) + 1), 0, false, {}};
  ReadAll(readSome, image);
  return image;
}

// A stream's size is not known in advance: it is read into a region as
// large as the limit allows, of which only the pages that the stream
// fills take memory, and the rest is given back at its end.
FileImage ReadStream(const ReadSome& readSome) {
  FileImage image{LowRegion(kMaxSize + 1), 0, false, {}};
  ReadAll(readSome, image);
  image.region.ShrinkTo(image.size);
  return image;
}

}  // namespace hdflib
