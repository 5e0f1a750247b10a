// Saving a text as a format would, for the save's tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tablora/file_ops.h"
#include "tablora/save_file.h"

namespace tablora::test {

// Writes text into the file called name, as a library that writes whole
// files by name does (fopen, fwrite, fclose; on Windows CreateFileW with
// every sharing, as minizip's Windows calls open). Fails the test when it
// can't.
void WriteByName(const std::string& name, const std::string& text);

// Saves text to path through ops, with Write() in two pieces or, with
// byName, by the name that ContentName() gives: what the save says, or ""
// when it succeeds.
std::string SaveError(const std::string& path, const std::string& text, bool byName = false,
                      FileOps& ops = SystemFileOps());

// The bytes of text, as a source's content is given to a save.
inline std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// File operations whose writes report every byte written but write one
// byte less, as a system that loses data without saying so.
FileOps& LosingWritesOps();

}  // namespace tablora::test
