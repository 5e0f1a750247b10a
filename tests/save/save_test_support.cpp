#include "save_test_support.h"

#include <gtest/gtest.h>

namespace tablora::test {

std::string SaveError(const std::string& path, const std::string& text, bool byName, FileOps& ops) {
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
