#include "core/scaling.h"

#include <gtest/gtest.h>

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  const struct {
    int a, b, c, result;
  } rows[] = {
      {-11, 120, 96, -14},  // -13.75
      {-11, 144, 96, -17},  // -16.5
      {11, 144, 96, 17},    // 16.5
      {-11, 96, 96, -11},  {3, 1, 2, 2}, {-3, 1, 2, -2},
      {5, 2, -4, -3},      {1, 1, 3, 0}, {2000000000, 3, 3, 2000000000},
  };
  for (const auto& row : rows)
    EXPECT_EQ(MulDiv(row.a, row.b, row.c), row.result) << row.a << "*" << row.b << "/" << row.c;
}

TEST(FontHeightForDensity, FollowsTheScreen) {
  const struct {
    int density, height;
  } rows[] = {{96, -11}, {120, -14}, {144, -17}, {192, -22}, {72, -8}};
  for (const auto& row : rows) EXPECT_EQ(FontHeightForDensity(-11, row.density), row.height);
}

// The help box (224, 120, 300, 177) and one of its labels (0, 40, 300, 13)
// at the text heights that common densities and fonts measure.
TEST(ScaleBounds, ScalesEdgesSoNeighboursStayFlush) {
  const struct {
    int text_height;
    Bounds panel, label;
  } rows[] = {
      {13, {224, 120, 300, 177}, {0, 40, 300, 13}},
      {16, {276, 148, 369, 218}, {0, 49, 369, 16}},
      {12, {207, 111, 277, 163}, {0, 37, 277, 12}},
      {26, {448, 240, 600, 354}, {0, 80, 600, 26}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ScaleBounds({224, 120, 300, 177}, row.text_height), row.panel) << row.text_height;
    EXPECT_EQ(ScaleBounds({0, 40, 300, 13}, row.text_height), row.label) << row.text_height;
  }
}

TEST(ScaleLength, ScalesTheClientSize) {
  EXPECT_EQ(ScaleLength(663, 13), 663);
  EXPECT_EQ(ScaleLength(663, 16), 816);
  EXPECT_EQ(ScaleLength(435, 16), 535);
  EXPECT_EQ(ScaleLength(663, 12), 612);
}

TEST(ScaleFontHeight, GoesThroughPoints) {
  const struct {
    int height, density, text_height, result;
  } rows[] = {
      {-13, 96, 13, -13},   // 10 pt stays
      {-13, 96, 16, -16},   // 10 pt -> 12 pt
      {-11, 96, 16, -13},   // 8 pt -> 10 pt
      {-13, 120, 16, -17},  // 8 pt at 120 dpi -> 10 pt
      {-11, 96, 12, -9},    // 8 pt -> 7 pt
  };
  for (const auto& row : rows)
    EXPECT_EQ(ScaleFontHeight(row.height, row.density, row.text_height), row.result)
        << row.height << " at " << row.density << " dpi, text height " << row.text_height;
}

}  // namespace
