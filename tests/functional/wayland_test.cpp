// The program on Wayland: started with no X display, it runs as a client of
// the compositor (weston's kiosk and desktop shells, cage), covers the one
// output with the page, shows the help box centred in it on F1, shows its
// error box, and ends with exit code 0 on Escape, as on X11. The compositor
// draws into a window of the test's X server, so the screenshots and key
// presses are the usual ones (see wayland_compositor.h).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "help_box.h"
#include "on_compositor.h"
#include "pages.h"
#include "program_test.h"
#include "wayland_compositor.h"
#include "x_input.h"
#include "x_screen.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 90, 200};

struct WaylandCase {
  Compositor compositor;
  int width;
  int height;
};

std::string CaseName(const ::testing::TestParamInfo<WaylandCase>& info) {
  return CompositorName(info.param.compositor) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height);
}

class WaylandTest : public OnCompositorTest, public ::testing::WithParamInterface<WaylandCase> {
 protected:
  void SetUp() override {
    StartCompositor(GetParam().compositor, GetParam().width, GetParam().height);
    UsePage(SolidPage(kPageColour));
    Launch(OnWayland());
  }
};

TEST_P(WaylandTest, CoversTheOutputWithThePage) {
  EXPECT_TRUE(WaitForColour(OutputSpots(), kPageColour))
      << "edges and centre of the output: " << ColoursAt(OutputSpots());
  EXPECT_TRUE(Windows().empty()) << "the program opened a window on the X server";
  // cage's own screenshot (grim, without the pointer): the page and nothing else.
  if (GetParam().compositor == Compositor::kCage) {
    Screenshot shot = compositor_->CaptureOutput();
    EXPECT_EQ(ToString(shot.area()), ToString(ScreenArea()));
    EXPECT_EQ(PixelsOf(shot, kPageColour), long{ScreenArea().width} * ScreenArea().height);
  }
  EXPECT_TRUE(program().Running());
}

// What the program says to the compositor, from libwayland's own trace.
class WaylandNameTest : public OnCompositorTest {};

TEST_F(WaylandNameTest, WindowCarriesTheApplicationIdAndTitle) {
  StartCompositor(Compositor::kWestonKiosk, 1280, 1024);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options = OnWayland();
  options.environment["WAYLAND_DEBUG"] = "client";
  Launch(std::move(options));
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  const std::string trace = program().Stderr();
  EXPECT_NE(trace.find(".set_app_id(\"" + kAppId + "\")"), std::string::npos)
      << "no application id " << kAppId;
  EXPECT_NE(trace.find(".set_title(\"" + kWindowTitle + "\")"), std::string::npos);
  EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\.set_fullscreen\(wl_output[@#]\d)")))
      << "the window did not ask to be full screen (libwayland 1.21 traces wl_output@N, 1.23 #N)";
}

TEST_P(WaylandTest, F1ShowsTheHelpBoxCentredInTheOutput) {
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  TapKey(x(), XK_F1);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, seconds(10)))
      << "no box centred in the output; at its place: " << HelpBoxSpotsShowing(x(), HelpBox())
      << " of " << HelpBoxSpots() << " spots show it";
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxGone(x(), HelpBox()); }, seconds(10)))
      << "the box did not go";
}

TEST_P(WaylandTest, EscapeEndsWithExitCodeZero) {
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  ExpectEscapeEndsIt();
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandTest,
                         ::testing::Values(WaylandCase{Compositor::kWestonKiosk, 1920, 1080},
                                           WaylandCase{Compositor::kWestonKiosk, 1280, 1024},
                                           WaylandCase{Compositor::kWestonDesktop, 1920, 1080},
                                           WaylandCase{Compositor::kWestonDesktop, 1280, 1024},
                                           WaylandCase{Compositor::kCage, 1920, 1080},
                                           WaylandCase{Compositor::kCage, 1280, 1024}),
                         CaseName);

// Two outputs side by side: the window covers the first one and no more, and
// the help box lies in the middle of that output.
class TwoOutputsTest : public OnCompositorTest {};

TEST_F(TwoOutputsTest, CoversTheFirstOutputOnly) {
  constexpr int kWidth = 1280, kHeight = 1024;
  StartCompositor(Compositor::kWestonDesktop, kWidth, kHeight, 2);
  UsePage(SolidPage(kPageColour));
  Launch(OnWayland());
  const Rect first{0, 0, kWidth, kHeight}, second{kWidth, 0, kWidth, kHeight};
  ASSERT_TRUE(WaitForColour(OutputSpots(first), kPageColour))
      << "the first output: " << ColoursAt(OutputSpots(first));
  for (const Point& spot : OutputSpots(second))
    EXPECT_NE(PixelAt(x(), spot.x, spot.y), kPageColour)
        << "the page reaches the second output at (" << spot.x << "," << spot.y << ")";

  TapKey(x(), XK_F1);
  const Rect box = HelpBoxArea(kWidth, kHeight);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), box); }, seconds(10)))
      << "no box in the middle of the first output; " << HelpBoxSpotsShowing(x(), box) << " of "
      << HelpBoxSpots() << " spots show it";
}

// A start page that can't be had: the error box takes the keyboard, its line
// goes to standard error, and the program goes on after it.
class WaylandErrorBoxTest : public OnCompositorTest,
                            public ::testing::WithParamInterface<WaylandCase> {
 protected:
  // The window's colour (the toolkit's button face) and its design area.
  static constexpr Rgb kWindowColour{212, 208, 200};
  static constexpr long kDesignArea = 663 * 435;

  // How many pixels of the output show the window's colour.
  long WindowPixels() { return PixelsOf(Capture(x(), ScreenArea()), kWindowColour); }
};

TEST_P(WaylandErrorBoxTest, ShowsTheBoxAndGoesOnAfterIt) {
  StartCompositor(GetParam().compositor, GetParam().width, GetParam().height);
  WriteFile(url_file(), "");
  Launch(OnWayland());
  ASSERT_TRUE(WaitUntil([&] { return !ProgramMessages().empty(); }, kStartDeadline))
      << "nothing on standard error; the program " << (program().Running() ? "runs" : "ended");
  EXPECT_EQ(ProgramMessages(), std::vector<std::string>{"lumenpane: List index out of bounds (0)"});
  // The window shows only once the box has gone: Return is the box's button.
  EXPECT_FALSE(WaitUntil([&] { return WindowPixels() > 0; }, seconds(1)))
      << "the window shows while the box is up";
  TapKey(x(), XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return WindowPixels() >= kDesignArea * 9 / 10; }, seconds(10)))
      << "no window after the box: " << WindowPixels() << " pixels of its colour";
  // Not at the size of the output: where the compositor leaves the size to
  // the program, the window keeps its design size, as on X11.
  if (GetParam().compositor == Compositor::kWestonDesktop) {
    EXPECT_LE(WindowPixels(), kDesignArea);
  }
  EXPECT_TRUE(program().Running());
  ExpectEscapeEndsIt();
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandErrorBoxTest,
                         ::testing::Values(WaylandCase{Compositor::kWestonKiosk, 1280, 1024},
                                           WaylandCase{Compositor::kWestonDesktop, 1280, 1024},
                                           WaylandCase{Compositor::kCage, 1280, 1024}),
                         CaseName);

}  // namespace
}  // namespace lumenpane::test
