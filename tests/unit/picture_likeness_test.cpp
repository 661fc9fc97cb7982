/*
 * Compares a plain one-coloured page with altered copies of it to find the limits of LookAlike:
 * how far a colour may shift, how many cells may differ, and which malformed pictures are refused.
 */
#include "core/picture_likeness.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

SmallPicture Filled(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  SmallPicture picture{kLikenessWidth, kLikenessHeight, {}};
  for (int i = 0; i < kLikenessWidth * kLikenessHeight; ++i)
    picture.rgb.insert(picture.rgb.end(), {r, g, b});
  return picture;
}

// Paints `count` cells from the first one in another colour.
SmallPicture WithCells(SmallPicture picture, int count, std::uint8_t value) {
  // Only the green byte of each cell changes: 160 becomes 255 or 0, far beyond the shift
  // tolerated.
  for (int cell = 0; cell < count; ++cell)
    picture.rgb[static_cast<std::size_t>(cell) * 3 + 1] = value;
  return picture;
}

TEST(LookAlike, ToleratesSmallChangesAndFewCellsButNoSplashOrMissingPart) {
  const SmallPicture page = Filled(40, 160, 90);
  const int cells = kLikenessWidth * kLikenessHeight;  // 2304: 23 may differ
  // A shift of 32 in each channel (40 to 72) passes, but 33 in red alone (40 to 73) fails.
  // Likewise 23 changed cells pass and 24 fail.
  const struct {
    const char* what;
    SmallPicture other;
    bool alike;
  } rows[] = {
      {"the same", page, true},
      {"every cell a little lighter", Filled(72, 192, 122), true},
      {"every cell a little more", Filled(73, 160, 90), false},
      {"a splash colour", Filled(255, 255, 255), false},
      {"one cell in a hundred", WithCells(page, cells / 100, 255), true},
      {"one cell more", WithCells(page, cells / 100 + 1, 255), false},
      {"a part not drawn", WithCells(page, cells / 10, 0), false},
      {"another size", SmallPicture{32, 18, std::vector<std::uint8_t>(32 * 18 * 3, 0)}, false},
      {"no picture", SmallPicture{}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(LookAlike(page, row.other), row.alike) << row.what;
    EXPECT_EQ(LookAlike(row.other, page), row.alike) << row.what << " (the other way)";
  }
  EXPECT_FALSE(LookAlike(SmallPicture{}, SmallPicture{}));
  SmallPicture short_of_bytes = page;
  // Width and height still match here, so only the missing byte can make the answer false.
  short_of_bytes.rgb.pop_back();
  EXPECT_FALSE(LookAlike(page, short_of_bytes));
}

}  // namespace
