#include "platform/components/fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// With the design's own font the design needs no scaling: text height 13 at
// the window font's 11 pixels, 16 for the bold title at 13 pixels.
TEST(MeasureTextHeight, DesignFontKeepsTheDesignHeights) {
  if (access("/usr/share/wine/fonts/tahoma.ttf", R_OK) != 0)
    GTEST_SKIP() << "Tahoma (Debian's fonts-wine) is not installed";
  EXPECT_EQ(MeasureTextHeight({"Tahoma", -11, false}), 13);
  EXPECT_EQ(MeasureTextHeight({"Tahoma", -13, true}), 16);
}

TEST(MeasureTextHeight, GrowsWithTheFont) {
  EXPECT_GT(MeasureTextHeight({"Tahoma", -22, false}), MeasureTextHeight({"Tahoma", -11, false}));
}

}  // namespace
