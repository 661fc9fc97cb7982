#include "core/scaling.h"

#include <cstdint>
#include <cstdlib>

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t product = static_cast<std::int64_t>(a) * b;
  std::int64_t half = std::llabs(c) / 2;
  bool negative = (product < 0) != (c < 0);
  std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

int FontHeightForDensity(int design_height, int density) {
  return MulDiv(design_height, density, kDesignPixelsPerInch);
}

Bounds ScaleBounds(const Bounds& b, int h) {
  int left = MulDiv(b.left, h, kDesignTextHeight);
  int top = MulDiv(b.top, h, kDesignTextHeight);
  return {left, top, MulDiv(b.left + b.width, h, kDesignTextHeight) - left,
          MulDiv(b.top + b.height, h, kDesignTextHeight) - top};
}

int ScaleLength(int length, int h) {
  return MulDiv(length, h, kDesignTextHeight);
}

int ScaleFontHeight(int font_height, int density, int h) {
  int points = MulDiv(-font_height, 72, density);
  int scaled_points = MulDiv(points, h, kDesignTextHeight);
  return -MulDiv(scaled_points, density, 72);
}
