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

Bounds ScaleBounds(const Bounds& bounds, int text_height) {
  int left = MulDiv(bounds.left, text_height, kDesignTextHeight);
  int top = MulDiv(bounds.top, text_height, kDesignTextHeight);
  return {left, top, MulDiv(bounds.left + bounds.width, text_height, kDesignTextHeight) - left,
          MulDiv(bounds.top + bounds.height, text_height, kDesignTextHeight) - top};
}

int ScaleLength(int length, int text_height) {
  return MulDiv(length, text_height, kDesignTextHeight);
}

int ScaleFontHeight(int font_height, int density, int text_height) {
  int points = MulDiv(-font_height, 72, density);
  int scaled_points = MulDiv(points, text_height, kDesignTextHeight);
  return -MulDiv(scaled_points, density, 72);
}
