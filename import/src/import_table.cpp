/*
 * Turns a file name into HDFlib's handle, its block records and the index of the provider table.
 * ReadHDFFile runs the replaceable calls in order, throws on a bad status and only then searches
 * the blocks. SourceOfRead later asks HDFlib, by that handle, which file and bytes were read.
 */
#include "tablora/import_table.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tablora/quoted_name.h"

namespace tablora {

std::string TableBlockName() {
  char tag[16];
  std::snprintf(tag, sizeof tag, "0x%06" PRIX32, TableBlockTag);
  return "block kind " + std::to_string(TableBlockKind) + ", tag " + tag;
}

std::string HDFCalls::LibraryReason(std::int32_t status) {
  // HDF_GetInfos hands back the status of a failed read as it is; the last
  // read's own text then carries its details.
  const char* details = HDF_LastErrorText();
  // These two statuses concern the getInfos call itself, so the last read's text could describe a
  // different failure.
  if (details != nullptr && *details != '\0' && status != HDF_E_BAD_HANDLE &&
      status != HDF_E_INVALID_ARGUMENT)
    return details;
  return HDF_StatusText(status);
}

HDFReadError::HDFReadError(const std::string& fileName, std::int32_t status,
                           const std::string& reason)
    : std::runtime_error("Cannot read " + QuotedName(fileName) + ": " + reason),
      fileName_(fileName),
      status_(status) {}

std::int32_t FindTableBlock(const THDFInfos& infos) {
  // The cap keeps the loop inside Blocks even when BlockCount claims more.
  const int count = std::min<int>(infos.BlockCount, HDF_MAX_BLOCKS);
  std::int32_t index = -1;
  for (int i = 0; i < count; ++i) {
    const THDFBlock& block = infos.Blocks[i];
    // No break here, so a later match wins: matches at 1 and 4 give 4.
    if (block.Kind == TableBlockKind && block.Tag == TableBlockTag) index = i;
  }
  return index;
}

HDFFileRead ReadHDFFile(const std::string& fileName, const HDFCalls& calls) {
  HDFFileRead read;
  read.HDFHandle = calls.read(fileName.c_str());
  const std::int32_t status = calls.getInfos(read.HDFHandle, &read.Infos);
  // A failed read is noticed only here, through its handle's status.
  if (status != HDF_OK) throw HDFReadError(fileName, status, calls.reason(status));
  read.TableIndex = FindTableBlock(read.Infos);
  return read;
}

SourceFile SourceOfRead(const std::string& fileName, std::int32_t handle) {
  SourceFile source{fileName, std::nullopt, {}, "the file the table was read from"};
  FileIdentity identity;
  if (HDF_FileIdentity(handle, &identity.device, &identity.inode) == HDF_OK)
    source.identity = identity;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  if (HDF_FileBytes(handle, &bytes, &size) == HDF_OK) source.content = {bytes, size};
  return source;
}

}  // namespace tablora
