// Saving a text as a format would, for the save's tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tablora/file_ops.h"
#include "tablora/save_file.h"

namespace tablora::test {

// Writes text into sink as a format that goes back over what it wrote
// does: a placeholder of its size first, then text over it in two pieces,
// each read back. Fails the test where what is read is not what was
// written.
void WriteGoingOver(ContentSink& sink, const std::string& text);

// Saves text to path through ops, with Write() in two pieces or, with
// goingOver, by WriteGoingOver: what the save says, or "" when it
// succeeds.
std::string SaveError(const std::string& path, const std::string& text, bool goingOver = false,
                      FileOps& ops = SystemFileOps());

// The bytes of text, as a source's content is given to a save.
inline std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// File operations whose writes report every byte written but write one
// byte less, as a system that loses data without saying so.
FileOps& LosingWritesOps();

}  // namespace tablora::test
