/*
 * Compares two pictures cell by cell and counts the cells that differ clearly. Pictures whose byte
 * count does not match their size are never alike, which also keeps the indexing in bounds.
 */
#include "core/picture_likeness.h"

#include <cstdlib>

namespace {

constexpr int kMostChannelDifference = 32;
constexpr std::size_t kCellsPerDifferingCell = 100;
constexpr std::size_t kChannels = 3;

}  // namespace

bool LookAlike(const SmallPicture& a, const SmallPicture& b) {
  if (a.width <= 0 || a.height <= 0 || a.width != b.width || a.height != b.height) return false;
  const std::size_t cells = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
  if (a.rgb.size() != cells * kChannels || b.rgb.size() != cells * kChannels) return false;
  std::size_t differing = 0;
  for (std::size_t cell = 0; cell < cells; ++cell)
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
      const std::size_t at = cell * kChannels + channel;
      if (std::abs(int{a.rgb[at]} - int{b.rgb[at]}) > kMostChannelDifference) {
        ++differing;
        break;
      }
    }
  // Multiplying avoids rounding: of 64 by 36 = 2304 cells, 23 may differ (2300), but not 24
  // (2400).
  return differing * kCellsPerDifferingCell <= cells;
}
