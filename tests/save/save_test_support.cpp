/*
 * Drives a save with a known text and turns the outcome into a string: a thrown EInOutError
 * becomes its message, a commit that returns becomes "".
 */
#include "save_test_support.h"

#include <gtest/gtest.h>

namespace tablora::test {

void WriteGoingOver(ContentSink& sink, const std::string& text) {
  const std::uint64_t start = sink.Size();
  sink.Write(std::string(text.size(), '#'));
  const std::size_t half = text.size() / 2;
  // The later half goes first: for five bytes, bytes 2 to 4 are written, then 0 and 1.
  sink.WriteAt(start + half, text.data() + half, text.size() - half);
  sink.WriteAt(start, text.data(), half);
  // The spare byte lets a sink that holds too much show it.
  std::string read(text.size() + 1, '\0');
  std::size_t got = 0;
  while (const std::size_t length = sink.ReadAt(start + got, read.data() + got, read.size() - got))
    got += length;
  read.resize(got);
  EXPECT_EQ(read, text);
}

std::string SaveError(const std::string& path, const std::string& text, bool goingOver,
                      FileOps& ops) {
  try {
    SaveFile save(path, {}, ops);
    if (goingOver) {
      WriteGoingOver(save, text);
    } else {
      save.Write(text.substr(0, text.size() / 2));
      save.Write(text.substr(text.size() / 2));
    }
    save.Commit();
  } catch (const EInOutError& error) {
    return error.what();
  }
  return "";
}

}  // namespace tablora::test
