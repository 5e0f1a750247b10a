#include "save_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tablora::test {

void WriteByName(const std::string& name, const std::string& text) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr) << name;
  EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  ASSERT_EQ(std::fclose(file), 0);
}

std::string SaveError(const std::string& path, const std::string& text, bool byName,
                      FileOps& ops) {
  try {
    SaveFile save(path, {}, ops);
    if (byName) {
      WriteByName(save.ContentName(), text);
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
