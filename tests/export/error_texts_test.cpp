// The texts of saving's own errors, the same on every system.
#include <gtest/gtest.h>

#include "tablora/export_table.h"

namespace tablora {
namespace {

TEST(InOutErrorText, SameFileErrorNamesBothFiles) {
  const ESameFileError error("copy\n.idd", "in.idd", "the file the table was read from");
  EXPECT_STREQ(error.what(),
               "Cannot save to \"copy\\n.idd\": it is \"in.idd\", the file "
               "the table was read from");
  EXPECT_EQ(error.Target(), "copy\n.idd");
  EXPECT_EQ(error.Source(), "in.idd");
}

}  // namespace
}  // namespace tablora
