// The program on the desktops most people use, GNOME Shell and KDE Plasma's
// KWin, each on its own compositor without a screen, natively on Wayland
// and as an X11 program through the desktop's Xwayland: the window covers
// exactly the primary output with no panel, dock or title bar over it, F1's
// help box shows in its middle, the page gets the keys and the pointer,
// Escape ends it with exit code 0, and with two monitors only the primary
// one is covered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help_box.h"
#include "on_desktop.h"
#include "pages.h"
#include "script_page.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 90, 200};
constexpr Rgb kKeyColour{230, 200, 20};
constexpr Rgb kClickColour{20, 160, 60};
constexpr Rgb kNeverColour{255, 0, 255};

class DesktopTest : public OnDesktopTest, public ::testing::WithParamInterface<DesktopCase> {
 protected:
  void SetUp() override { StartDesktop(GetParam().desktop); }

  // Where the help box lies in the primary output.
  Rect HelpBoxOnOutput() const { return HelpBoxArea(layout_.width, layout_.height); }
};

std::string CaseName(const ::testing::TestParamInfo<DesktopCase>& info) {
  return DesktopCaseName(info.param);
}

TEST_P(DesktopTest, CoversThePrimaryOutputWithNothingOverIt) {
  UsePage(SolidPage(kPageColour));
  Launch(OnDesktop(GetParam().backend));
  Screenshot shot({0, 0, 0, 0}, {});
  // Every pixel: a panel, a dock, a title bar or a border would show.
  EXPECT_TRUE(WaitForArea(PrimaryOutput(), kPageColour, shot))
      << "screenshot " << ToString(shot.area()) << ": "
      << PixelsIn(shot, PrimaryOutput(), kPageColour) << " of "
      << long{layout_.width} * layout_.height << " pixels show the page";
  EXPECT_EQ(ToString(shot.area()), ToString(PrimaryOutput()));
  EXPECT_TRUE(program().Running());
}

TEST_P(DesktopTest, F1ShowsTheHelpBoxInTheMiddleAndEscapeEndsWithZero) {
  UsePage(SolidPage(kPageColour));
  Launch(OnDesktop(GetParam().backend));
  Screenshot shot({0, 0, 0, 0}, {});
  ASSERT_TRUE(WaitForArea(PrimaryOutput(), kPageColour, shot)) << "the page never covered it";
  control().TapKey(kKeyF1);
  int showing = 0;
  EXPECT_TRUE(
      WaitUntil([&] { return (showing = HelpBoxSpotsNow(HelpBoxOnOutput())) == HelpBoxSpots(); },
                seconds(10), milliseconds(50)))
      << "no box centred in the output; at its place: " << showing << " of " << HelpBoxSpots()
      << " spots show it";
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxSpotsNow(HelpBoxOnOutput()) == 0; }, seconds(10),
                        milliseconds(100)))
      << "the box did not go";
  ExpectEscapeEndsIt();
}

TEST_P(DesktopTest, ThePageGetsTheKeysAndThePointer) {
  // A key turns the page yellow, then a click green.
  UsePage(ScriptPage(kPageColour, kClickColour, kNeverColour,
                     "let keyed = false;\n"
                     "window.addEventListener('keydown', function (event) {\n"
                     "  if (event.key === 'a') { keyed = true; paint('" +
                         CssColor(kKeyColour) +
                         "'); }\n"
                         "});\n"
                         "window.addEventListener('click', function () {\n"
                         "  if (keyed) paint(GOOD);\n"
                         "});"));
  Launch(OnDesktop(GetParam().backend));
  Screenshot shot({0, 0, 0, 0}, {});
  ASSERT_TRUE(WaitForArea(PrimaryOutput(), kPageColour, shot)) << "the page never covered it";
  control().TapKey(kKeyA);
  EXPECT_TRUE(WaitForArea(PrimaryOutput(), kKeyColour, shot, seconds(10)))
      << "the key did not reach the page";
  control().Click();
  EXPECT_TRUE(WaitForArea(PrimaryOutput(), kClickColour, shot, seconds(10)))
      << "the click did not reach the page";
  EXPECT_TRUE(program().Running());
}

const DesktopCase kCases[] = {
    {Desktop::kGnomeShell, ClientBackend::kWayland},
    {Desktop::kGnomeShell, ClientBackend::kXWayland},
    {Desktop::kKWin, ClientBackend::kWayland},
    {Desktop::kKWin, ClientBackend::kXWayland},
};

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest, ::testing::ValuesIn(kCases), CaseName);

// Two monitors side by side: the primary (left) one is covered, and no
// part of the page reaches the other.
class DesktopTwoMonitorsTest : public OnDesktopTest,
                               public ::testing::WithParamInterface<DesktopCase> {
 protected:
  void SetUp() override {
    DesktopLayout layout;
    layout.width = 1280;
    layout.height = 1024;
    layout.outputs = 2;
    StartDesktop(GetParam().desktop, layout);
  }
};

TEST_P(DesktopTwoMonitorsTest, CoversThePrimaryMonitorOnly) {
  UsePage(SolidPage(kPageColour));
  Launch(OnDesktop(GetParam().backend));
  Screenshot shot({0, 0, 0, 0}, {});
  EXPECT_TRUE(WaitForArea(PrimaryOutput(), kPageColour, shot))
      << PixelsIn(shot, PrimaryOutput(), kPageColour) << " pixels of the primary one show it";
  const Rect other{layout_.width, 0, layout_.width, layout_.height};
  EXPECT_EQ(shot.area().width, 2 * layout_.width) << "the screenshot is not of both";
  EXPECT_EQ(PixelsIn(shot, other, kPageColour), 0) << "the page reaches the other monitor";
  control().TapKey(kKeyF1);
  EXPECT_TRUE(WaitUntil(
      [&] { return HelpBoxSpotsNow(HelpBoxArea(layout_.width, layout_.height)) == HelpBoxSpots(); },
      seconds(10), milliseconds(50)))
      << "no help box in the middle of the primary monitor";
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTwoMonitorsTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace lumenpane::test
