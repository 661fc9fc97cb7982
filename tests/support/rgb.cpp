/*
 * Writes colours as CSS text and tells dark pixels from others, where one channel of 100 or more
 * is enough to be not dark.
 */
#include "rgb.h"

namespace lumenpane::test {

std::string CssColor(const Rgb& colour) {
  return "rgb(" + std::to_string(colour.r) + "," + std::to_string(colour.g) + "," +
         std::to_string(colour.b) + ")";
}

bool IsDark(const Rgb& colour) {
  return colour.r < 100 && colour.g < 100 && colour.b < 100;
}

}  // namespace lumenpane::test
