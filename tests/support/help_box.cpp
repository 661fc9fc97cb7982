/*
 * Tells from a few pixels whether the help box is on screen. The spots are offsets from the box's
 * top left corner at design size, and the counting functions compare the pixel at each with the
 * box's colour. HelpBoxShown wants all of them and HelpBoxGone none, so a half-covered box is
 * neither.
 */
#include "help_box.h"

#include <cmath>
#include <iterator>

#include "x_screen.h"

namespace lumenpane::test {

namespace {

struct Spot {
  int x, y;
};

// In the gaps between the label rows, at both sides and in the middle.
constexpr Spot kSpots[] = {{150, 32},  {150, 78}, {150, 110}, {150, 139},
                           {150, 166}, {6, 78},   {293, 110}};

// First and last row of each label, from the top of the box.
constexpr struct {
  int first, last;
} kLabelRows[] = {{8, 24}, {40, 53}, {56, 69}, {88, 101}, {120, 133}, {144, 157}};

}  // namespace

Rect HelpBoxArea(int screen_width, int screen_height) {
  // Integer division rounds down: on 1920x1080 the box starts at (810, 451).
  return {(screen_width - kHelpBoxWidth) / 2, (screen_height - kHelpBoxHeight) / 2, kHelpBoxWidth,
          kHelpBoxHeight};
}

// Both ends belong to the label: row 24 is one, row 25 is not.
bool IsLabelRow(int row) {
  for (const auto& rows : kLabelRows)
    if (row >= rows.first && row <= rows.last) return true;
  return false;
}

int HelpBoxSpots() {
  return static_cast<int>(std::size(kSpots));
}

int HelpBoxSpotsShowing(XSession& session, const Rect& box) {
  Screenshot shot = Capture(session, box);
  // A picture of another width can't be sampled at these offsets.
  if (shot.area().width != box.width) return 0;
  int showing = 0;
  for (const Spot& spot : kSpots)
    if (shot.At(spot.x, spot.y) == kHelpBoxColour) ++showing;
  return showing;
}

int HelpBoxSpotsShowing(const Screenshot& output, const Rect& box, double scale) {
  int showing = 0;
  for (const Spot& spot : kSpots) {
    // `box.x` is already in device pixels; only the offset scales. At 1.5 the spot (293, 110) lies
    // at (440, 165).
    const int x = box.x + static_cast<int>(std::lround(spot.x * scale));
    const int y = box.y + static_cast<int>(std::lround(spot.y * scale));
    // The bounds come first, since At must not be asked for a pixel outside.
    if (x >= 0 && y >= 0 && x < output.area().width && y < output.area().height &&
        output.At(x, y) == kHelpBoxColour)
      ++showing;
  }
  return showing;
}

bool HelpBoxShown(XSession& session, const Rect& box) {
  return HelpBoxSpotsShowing(session, box) == HelpBoxSpots();
}

bool HelpBoxGone(XSession& session, const Rect& box) {
  return HelpBoxSpotsShowing(session, box) == 0;
}

}  // namespace lumenpane::test
