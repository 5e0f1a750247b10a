// The file that the content of a save was read from, which the save never
// replaces: its identity, its name and the bytes read. The import tells
// them (tablora/import_table.h); the save checks them (tablora/save_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tablora {

// Which file a path or an open descriptor stands for, whatever its spelling
// and whichever links lead to it: the device (volume) and the file's number
// on it. Not every alias shows: a file system through FUSE may give two
// spellings of one name two numbers (exFAT), and a bind mirror or an
// overlay shows a file under another device. On Windows, a volume without
// a serial number has device 0, which other such volumes share.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct SourceFile {
  std::string name;  // as the user gave it, for messages
  // Which file was read, where the system told it.
  std::optional<FileIdentity> identity;
  // The bytes that were read, which stay readable while a save lives;
  // empty where they are not known.
  std::span<const std::uint8_t> content;
  // What the file is to the user, in the words of whoever read it, for the
  // text that refuses it as a target: "the file the table was read from".
  std::string description;
};

}  // namespace tablora
