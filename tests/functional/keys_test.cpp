// The two keys the program watches: F1 shows the help box, Escape quits,
// and how they play together.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "help_box.h"
#include "help_box_watch.h"
#include "pages.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{30, 120, 130};
// The shortest a person holds a key in a quick tap.
constexpr milliseconds kQuickTapHold{30};

// Started with an argument, so the box shows only when asked for.
class KeysTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartDisplay(1920, 1080);
    UsePage(SolidPage(kPageColour));
    Launch({"x"});
    ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
    ASSERT_TRUE(WaitForColour(PageSpots(), kPageColour)) << ColoursAt(PageSpots());
    FocusMainWindow();
  }

  // Spots where the box shows when it does, and the page when it does not.
  std::vector<Point> PageSpots() const {
    const Rect box = HelpBox();
    return {{box.x + 150, box.y + 110}, {box.x + 6, box.y + 78}, {0, 0}};
  }

  bool BoxShown() { return HelpBoxShown(x(), HelpBox()); }
  bool BoxGone() { return HelpBoxGone(x(), HelpBox()); }
};

TEST_F(KeysTest, F1ShowsTheBoxForAboutTwoSeconds) {
  // Its time bounded by what the screenshots saw: on a loaded machine they
  // are slow, and the box may be seen late.
  HelpBoxWatch watch(x(), HelpBox(), Clock::now());
  TapKey(x(), XK_F1);
  ASSERT_TRUE(watch.WaitUntilShown(seconds(10))) << "F1 showed no box";
  ASSERT_TRUE(watch.WaitUntilGone(seconds(10))) << "the box did not go: " << ColoursAt(PageSpots());
  EXPECT_GE(watch.AtMostSeconds(), 1.5) << "at least " << watch.AtLeastSeconds() << " s";
  EXPECT_LE(watch.AtLeastSeconds(), 4.0) << "at most " << watch.AtMostSeconds() << " s";
  EXPECT_TRUE(WaitForColour(PageSpots(), kPageColour, seconds(10))) << ColoursAt(PageSpots());
  EXPECT_FALSE(WaitUntil([&] { return !BoxGone(); }, seconds(3))) << "the box came back";
  EXPECT_TRUE(program().Running());
}

// A quick tap, as a person gives one, shows the box; released, the key must
// not stay down for the program: the box is gone soon after and stays gone.
TEST_F(KeysTest, F1TappedQuicklyShowsTheBoxOnce) {
  TapKey(x(), XK_F1, kQuickTapHold);
  ASSERT_TRUE(WaitUntil([&] { return BoxShown(); }, seconds(10))) << "F1 showed no box";
  ASSERT_TRUE(WaitForColour(PageSpots(), kPageColour, seconds(10)))
      << "the box did not go: " << ColoursAt(PageSpots());
  EXPECT_FALSE(WaitUntil([&] { return !BoxGone(); }, seconds(3))) << "the box came back";
}

TEST_F(KeysTest, F1HeldDownKeepsTheBoxComingBack) {
  PressKey(x(), XK_F1);
  ASSERT_TRUE(WaitUntil([&] { return BoxShown(); }, seconds(10))) << "F1 showed no box";
  // Past the end of one showing (at most 4 s), the key still held.
  std::this_thread::sleep_for(seconds(5));
  const bool still_shown = WaitUntil([&] { return BoxShown(); }, seconds(5));
  ReleaseKey(x(), XK_F1);
  EXPECT_TRUE(still_shown) << "the box did not come back while F1 was held";

  EXPECT_TRUE(WaitForColour(PageSpots(), kPageColour, seconds(10)))
      << "the box did not go after F1 was released: " << ColoursAt(PageSpots());
  EXPECT_FALSE(WaitUntil([&] { return !BoxGone(); }, seconds(3))) << "the box came back";
  EXPECT_TRUE(program().Running());
}

// A key let go while another window has the focus sends its release there;
// the program must not go on taking it as held once the focus is back.
TEST_F(KeysTest, F1ReleasedInAnotherWindowDoesNotStayDown) {
  Display* display = x().display();
  Window other = XCreateSimpleWindow(display, x().root(), 1900, 1060, 10, 10, 0, 0, 0);
  XMapWindow(display, other);
  XSync(display, False);

  PressKey(x(), XK_F1);
  ASSERT_TRUE(WaitUntil([&] { return BoxShown(); }, seconds(10))) << "F1 showed no box";
  FocusWindow(x(), other);
  ReleaseKey(x(), XK_F1);
  FocusMainWindow();

  EXPECT_TRUE(WaitForColour(PageSpots(), kPageColour, seconds(10)))
      << "the box did not go: " << ColoursAt(PageSpots());
  EXPECT_FALSE(WaitUntil([&] { return !BoxGone(); }, seconds(3))) << "the box came back";
  XDestroyWindow(display, other);
  XSync(display, False);
}

TEST_F(KeysTest, EscapeWithF1EndsTheProgramWithoutTheBox) {
  PressKey(x(), XK_Escape);
  PressKey(x(), XK_F1);
  std::this_thread::sleep_for(kTapHold);
  ReleaseKey(x(), XK_F1);
  ReleaseKey(x(), XK_Escape);

  bool box_seen = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        box_seen = box_seen || !BoxGone();
        return !program().Running();
      },
      kExitDeadline))
      << "the program still runs";
  EXPECT_FALSE(box_seen) << "the help box showed";
  std::optional<ExitStatus> status = program().WaitForExit(milliseconds(0));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->ToString(), "exit code 0");
}

TEST_F(KeysTest, EscapeWhileTheBoxShowsEndsTheProgramWhenTheBoxHasHidden) {
  // Counted from the press, before the box shows, to the first look that
  // found the program ended, after it ended: at least the program's true
  // time from the box to its end, however late a loaded machine looks.
  const Clock::time_point pressed = Clock::now();
  TapKey(x(), XK_F1);
  ASSERT_TRUE(WaitUntil([&] { return BoxShown(); }, seconds(10))) << "F1 showed no box";
  PressKey(x(), XK_Escape);

  Clock::time_point seen_ended{};
  bool ended = WaitUntil(
      [&] {
        if (program().Running()) return false;
        seen_ended = Clock::now();
        return true;
      },
      kExitDeadline);
  ReleaseKey(x(), XK_Escape);
  ASSERT_TRUE(ended) << "Escape held did not end the program";
  EXPECT_GE(std::chrono::duration<double>(seen_ended - pressed).count(), 1.5)
      << "the program ended while the box still showed";
  EXPECT_EQ(program().WaitForExit(milliseconds(0))->ToString(), "exit code 0");
}

}  // namespace
}  // namespace lumenpane::test
