// A screen turned while the program runs, as an operator rotates a wall
// screen: on sway (`swaymsg "output X11-1 transform 90"`) the output becomes
// portrait, and the page covers it whole, then landscape again when turned
// back. Read through sway's own screenshots (grim), which show the output as
// it now stands. (The test's X server, Xvfb, can neither rotate its screen
// nor change its size, so the X11 side of the recipe, `xrandr --rotate`, is
// not checked here.)
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "on_compositor.h"
#include "pages.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{230, 120, 40};
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class RotationTest : public OnCompositorTest {
 protected:
  // Waits until sway's output is `width` by `height` and the page shows at
  // its corners, its centre and the middle of each edge.
  bool WaitForCoveredOutput(int width, int height) {
    const std::vector<Point> spots = OutputSpots(Rect{0, 0, width, height});
    return WaitUntil(
        [&] {
          last_ = compositor_->CaptureOutput();
          if (last_.area().width != width || last_.area().height != height) return false;
          for (const Point& spot : spots)
            if (!(last_.At(spot.x, spot.y) == kPageColour)) return false;
          return true;
        },
        kStartDeadline, milliseconds(200));
  }

  // The last screenshot's size and colours at the spots, for a failure.
  std::string LastSeen(int width, int height) const {
    std::ostringstream out;
    out << "the output was " << last_.area().width << "x" << last_.area().height << ":";
    if (last_.area().width == width && last_.area().height == height)
      for (const Point& spot : OutputSpots(Rect{0, 0, width, height}))
        out << " (" << spot.x << "," << spot.y << ") " << last_.At(spot.x, spot.y);
    return out.str();
  }

  Screenshot last_{Rect{}, {}};
};

TEST_F(RotationTest, ThePageCoversTheOutputTurnedWhileItRuns) {
  StartCompositor(Compositor::kSway, kWidth, kHeight);
  UsePage(SolidPage(kPageColour));
  Launch(OnWayland());
  ASSERT_TRUE(WaitForCoveredOutput(kWidth, kHeight)) << LastSeen(kWidth, kHeight);

  ASSERT_EQ(compositor_->SwayCommand({"output", "X11-1", "transform", "90"}), "");
  EXPECT_TRUE(WaitForCoveredOutput(kHeight, kWidth)) << LastSeen(kHeight, kWidth);

  ASSERT_EQ(compositor_->SwayCommand({"output", "X11-1", "transform", "normal"}), "");
  EXPECT_TRUE(WaitForCoveredOutput(kWidth, kHeight)) << LastSeen(kWidth, kHeight);
  EXPECT_TRUE(program().Running());
}

}  // namespace
}  // namespace lumenpane::test
