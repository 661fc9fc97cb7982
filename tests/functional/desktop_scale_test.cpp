// A desktop whose output is scaled, as on a high-density screen: at 2 (GNOME
// Shell, KWin) the page is sharp, drawn at two device pixels to a CSS pixel,
// the window still covers the output and the help box is its design size
// twice over, in the middle. At the fractional 1.5 (KWin's, and GNOME
// Shell's with mutter's framebuffer scaling) the window covers the output
// and the box is one and a half times its size; the toolkit draws at 2
// there and the compositor shrinks it, so a line is not a whole number of
// pixels and is not checked for sharpness. Natively on Wayland; through
// Xwayland the desktop decides how an X11 program is scaled: there the
// window covers the output and the box is centred at the size the X
// screen's pixels have on the output.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "child_process.h"
#include "help_box.h"
#include "on_desktop.h"
#include "pages.h"
#include "script_page.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 90, 200};
constexpr Rgb kLineColour{0, 0, 0};
// The line's left edge and width, in CSS pixels.
constexpr int kLineLeft = 100;

struct ScaleCase {
  Desktop desktop;
  double scale;
};

class DesktopScaleTest : public OnDesktopTest, public ::testing::WithParamInterface<ScaleCase> {
 protected:
  void SetUp() override {
    DesktopLayout layout;
    layout.scale = GetParam().scale;
    StartDesktop(GetParam().desktop, layout);
  }

  // `length` logical pixels in device pixels.
  int Device(double length) const {
    return static_cast<int>(std::lround(length * GetParam().scale));
  }
};

std::string CaseName(const ::testing::TestParamInfo<ScaleCase>& info) {
  std::string scale = std::to_string(static_cast<int>(info.param.scale * 10));
  return DesktopName(info.param.desktop) + "_Scale" + scale.substr(0, scale.size() - 1) + "_" +
         scale.substr(scale.size() - 1);
}

TEST_P(DesktopScaleTest, CoversTheOutputSharplyWithTheHelpBoxScaled) {
  UsePage(ScriptPage(
      kPageColour, kPageColour, kPageColour, "",
      "<div style=\"position: fixed; top: 0; bottom: 0; left: " + std::to_string(kLineLeft) +
          "px; width: 1px; background: " + CssColor(kLineColour) + "\"></div>"));
  Launch(OnDesktop(ClientBackend::kWayland));
  const Rect output = PrimaryOutput();
  const bool whole = GetParam().scale == std::floor(GetParam().scale);
  const int scale = static_cast<int>(GetParam().scale);
  // The output, but for the line's columns (and, scaled by a fraction, the
  // column on either side of it, where the line's edge is shared).
  const int line_left = Device(kLineLeft), line_width = whole ? scale : 2;
  const int margin = whole ? 0 : 1;
  const Rect left_part{0, 0, line_left - margin, output.height};
  const Rect right_part{line_left + line_width + margin, 0,
                        output.width - line_left - line_width - margin, output.height};
  Screenshot shot({0, 0, 0, 0}, {});
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = control().Capture();
        return PixelsIn(shot, left_part, kPageColour) == long{left_part.width} * output.height &&
               PixelsIn(shot, right_part, kPageColour) == long{right_part.width} * output.height;
      },
      kStartDeadline, milliseconds(250)))
      << "the page does not cover " << ToString(output) << ": "
      << PixelsIn(shot, left_part, kPageColour) + PixelsIn(shot, right_part, kPageColour)
      << " pixels show it";
  if (whole) {
    // Drawn at the output's density: the one-pixel line is `scale` device
    // pixels of its own colour, no more, no less, with no blur beside it.
    const Rect line{line_left, 0, scale, output.height};
    EXPECT_EQ(PixelsIn(shot, line, kLineColour), long{scale} * output.height)
        << "the line is not " << scale << " sharp device pixels wide at " << line_left;
  }

  control().TapKey(kKeyF1);
  const Rect logical{0, 0, static_cast<int>(output.width / GetParam().scale),
                     static_cast<int>(output.height / GetParam().scale)};
  const Rect box_logical = HelpBoxArea(logical.width, logical.height);
  const Rect box{Device(box_logical.x), Device(box_logical.y), Device(box_logical.width),
                 Device(box_logical.height)};
  int showing = 0;
  EXPECT_TRUE(WaitUntil(
      [&] { return (showing = HelpBoxSpotsNow(box, GetParam().scale)) == HelpBoxSpots(); },
      seconds(10), milliseconds(50)))
      << "no box of " << ToString(box) << "; " << showing << " of " << HelpBoxSpots()
      << " spots show it in a screenshot of " << ToString(control().Capture(box).area());
  ExpectEscapeEndsIt();
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopScaleTest,
                         ::testing::Values(ScaleCase{Desktop::kGnomeShell, 2},
                                           ScaleCase{Desktop::kGnomeShell, 1.5},
                                           ScaleCase{Desktop::kKWin, 2},
                                           ScaleCase{Desktop::kKWin, 1.5}),
                         CaseName);

// An X11 program on a desktop scaled by 2.
class DesktopXWaylandScaleTest : public OnDesktopTest,
                                 public ::testing::WithParamInterface<Desktop> {
 protected:
  void SetUp() override {
    DesktopLayout layout;
    layout.scale = 2;
    StartDesktop(GetParam(), layout);
  }

  // The size of the desktop's X screen, as an X11 program sees it; an empty
  // rectangle when xwininfo does not tell it.
  Rect XScreen() {
    ProcessOptions options;
    options.binary = "/usr/bin/xwininfo";
    options.arguments = {"-root"};
    options.working_directory = work_dir();
    options.environment = {{"PATH", "/usr/bin:/bin"}, {"DISPLAY", desktop_->x_display()}};
    if (!desktop_->x_authority().empty())
      options.environment["XAUTHORITY"] = desktop_->x_authority();
    options.stdout_file = work_dir() / "xwininfo.out";
    options.stderr_file = work_dir() / "xwininfo.err";
    ChildProcess xwininfo(std::move(options));
    xwininfo.WaitForExit(kExitDeadline);
    WaitUntil([&] { return xwininfo.OutputEnded(); }, kExitDeadline);
    std::smatch width, height;
    const std::string said = xwininfo.Stdout();
    static const std::regex kWidth(R"(Width: (\d+))"), kHeight(R"(Height: (\d+))");
    if (!std::regex_search(said, width, kWidth) || !std::regex_search(said, height, kHeight))
      return {0, 0, 0, 0};
    return {0, 0, std::stoi(width[1].str()), std::stoi(height[1].str())};
  }
};

TEST_P(DesktopXWaylandScaleTest, CoversTheOutputWithTheHelpBoxAtTheXScreensScale) {
  UsePage(SolidPage(kPageColour));
  Launch(OnDesktop(ClientBackend::kXWayland));
  Screenshot shot({0, 0, 0, 0}, {});
  EXPECT_TRUE(WaitForArea(PrimaryOutput(), kPageColour, shot))
      << "the page does not cover " << ToString(PrimaryOutput()) << ": "
      << PixelsIn(shot, PrimaryOutput(), kPageColour) << " pixels show it";
  // Where the desktop draws X11 programs at its scale, the X screen is the
  // output's logical size and each of its pixels is two on the output;
  // where they are to scale themselves, it is the output's device size.
  const Rect screen = XScreen();
  ASSERT_GT(screen.width, 0) << "xwininfo did not tell the X screen's size";
  ASSERT_EQ(layout_.width % screen.width, 0) << "an X screen of " << ToString(screen);
  const int factor = layout_.width / screen.width;
  EXPECT_EQ(screen.height * factor, layout_.height) << "an X screen of " << ToString(screen);
  control().TapKey(kKeyF1);
  const Rect on_screen = HelpBoxArea(screen.width, screen.height);
  const Rect box{on_screen.x * factor, on_screen.y * factor, on_screen.width * factor,
                 on_screen.height * factor};
  int showing = 0;
  EXPECT_TRUE(WaitUntil([&] { return (showing = HelpBoxSpotsNow(box, factor)) == HelpBoxSpots(); },
                        seconds(10), milliseconds(50)))
      << "no box of " << ToString(box) << " on an X screen of " << ToString(screen) << "; "
      << showing << " of " << HelpBoxSpots() << " spots show it";
  ExpectEscapeEndsIt();
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopXWaylandScaleTest,
                         ::testing::Values(Desktop::kGnomeShell, Desktop::kKWin),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                           return DesktopName(info.param) + "_Scale2_0";
                         });

}  // namespace
}  // namespace lumenpane::test
