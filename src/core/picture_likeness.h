// Whether two pictures of a screen show the same thing, compared at a low
// resolution so that what moves a little (a chart's line, a clock's second)
// does not count, while what is missing or not yet drawn (a splash screen,
// empty charts, a gauge) does. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

// A picture of `width` by `height` cells, each three bytes: red, green, blue.
struct SmallPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// The size both pictures are brought down to before they are compared.
inline constexpr int kLikenessWidth = 64;
inline constexpr int kLikenessHeight = 36;

// True when `a` and `b` have the same size, which is not empty, and at most
// one cell in a hundred differs by more than an eighth of the range in any
// of its colours.
bool LookAlike(const SmallPicture& a, const SmallPicture& b);
