// The help box that shows by itself once the first page has loaded: where
// it is, what it looks like, how long it stays, and when it does not show.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "help_box.h"
#include "help_box_watch.h"
#include "pages.h"
#include "program_test.h"
#include "x_screen.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{90, 40, 140};

class HelpBoxTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartDisplay(1920, 1080);
    UsePage(SolidPage(kPageColour));
  }

  // Spots inside the box, where the page shows while the box does not.
  std::vector<Point> BoxSpots() const {
    const Rect box = HelpBox();
    return {{box.x + 150, box.y + 32}, {box.x + 150, box.y + 110}, {box.x + 6, box.y + 78}};
  }
};

// The box's time is bounded by what the screenshots saw (see HelpBoxWatch):
// on a loaded machine they are slow, and the box may be seen late.
std::string Bounds(const HelpBoxWatch& watch) {
  std::ostringstream text;
  text << "the box showed for at least " << watch.AtLeastSeconds() << " s and at most "
       << watch.AtMostSeconds() << " s";
  return text.str();
}

TEST_F(HelpBoxTest, ShowsOnceForAboutTwoSecondsWhenThePageHasLoaded) {
  HelpBoxWatch watch(x(), HelpBox(), Clock::now());
  Launch();
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(watch.WaitUntilShown(kStartDeadline))
      << "no help box; at its spots: " << ColoursAt(BoxSpots());

  ASSERT_TRUE(watch.WaitUntilGone(seconds(10)))
      << "the box did not go; at its spots: " << ColoursAt(BoxSpots());
  EXPECT_GE(watch.AtMostSeconds(), 1.5) << Bounds(watch);
  EXPECT_LE(watch.AtLeastSeconds(), 4.0) << Bounds(watch);

  EXPECT_FALSE(WaitUntil([&] { return !HelpBoxGone(x(), HelpBox()); }, seconds(5)))
      << "the box came back by itself";
  EXPECT_TRUE(program().Running());
}

// The longest time between `from`, the moments in `sent` after it and before
// `to`, and `to`; zero when `to` is not after `from`.
milliseconds LongestGap(Clock::time_point from, const std::vector<Clock::time_point>& sent,
                        Clock::time_point to) {
  milliseconds longest{0};
  Clock::time_point last = from;
  for (Clock::time_point at : sent) {
    if (at <= from || at >= to) continue;
    longest = std::max(longest, std::chrono::duration_cast<milliseconds>(at - last));
    last = at;
  }
  if (to > last) longest = std::max(longest, std::chrono::duration_cast<milliseconds>(to - last));
  return longest;
}

// The system asks the program to close, again and again, while the box
// shows: every one of the box's sleeps lasts its full time whatever signals
// come, and the program ends, with exit code 0, only after the box has gone.
TEST_F(HelpBoxTest, StaysItsFullTimeUnderAStreamOfCloseSignalsThenEnds) {
  constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};
  constexpr milliseconds kSignalInterval{40};
  // One of the box's sleeps: each of them must meet a signal.
  constexpr milliseconds kOneSleep{250};
  HelpBoxWatch watch(x(), HelpBox(), Clock::now());
  Launch();
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(watch.WaitUntilShown(kStartDeadline))
      << "no help box; at its spots: " << ColoursAt(BoxSpots());

  // Sent from a thread of their own, so that slow screenshots do not thin
  // the stream; only that thread touches the program until it is joined.
  std::atomic<bool> box_gone{false};
  std::vector<Clock::time_point> sent;
  std::thread sender([&] {
    while (!box_gone) {
      program().Signal(kCloseSignals[sent.size() % 3]);
      sent.push_back(Clock::now());
      std::this_thread::sleep_for(kSignalInterval);
    }
  });
  // A sleep begun again at each signal would keep the box for ever; how much
  // longer than its time a loaded machine keeps it is no fault of the box.
  const bool gone = watch.WaitUntilGone(seconds(10));
  box_gone = true;
  sender.join();
  ASSERT_TRUE(gone) << "the box did not go; at its spots: " << ColoursAt(BoxSpots());
  EXPECT_GE(watch.AtMostSeconds(), 1.9) << Bounds(watch) << ", after " << sent.size() << " signals";
  // While the box was surely shown, signals came at least once a sleep.
  EXPECT_LT(LongestGap(watch.ShownBy(), sent, watch.StillShownAt()), kOneSleep)
      << sent.size() << " signals";

  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

// Checks the box's pixels in `shot`, which has one pixel of the page around
// the box; returns the first few that are wrong.
std::vector<std::string> WrongPixels(const Screenshot& shot) {
  std::vector<std::string> wrong;
  int count = 0;
  auto expect = [&](int x, int y, const Rgb& want, const char* part) {
    Rgb got = shot.At(x + 1, y + 1);
    if (got == want) return;
    if (++count > 12) return;
    std::ostringstream text;
    text << part << " (" << x << "," << y << "): " << got << ", not " << want;
    wrong.push_back(text.str());
  };
  const int right = kHelpBoxWidth - 1, bottom = kHelpBoxHeight - 1;
  for (int x = -1; x <= kHelpBoxWidth; ++x) {
    expect(x, -1, kPageColour, "page above");
    expect(x, kHelpBoxHeight, kPageColour, "page below");
  }
  for (int y = 0; y < kHelpBoxHeight; ++y) {
    expect(-1, y, kPageColour, "page left");
    expect(kHelpBoxWidth, y, kPageColour, "page right");
  }
  for (int x = 0; x < right; ++x) expect(x, 0, kBevelLight, "top edge");
  expect(right, 0, kBevelShadow, "top right corner");
  for (int x = 0; x <= right; ++x) expect(x, bottom, kBevelShadow, "bottom edge");
  // The labels' boxes cover the edges at their rows.
  for (int y = 1; y < bottom; ++y) {
    if (IsLabelRow(y)) continue;
    expect(0, y, kBevelLight, "left edge");
    expect(right, y, kBevelShadow, "right edge");
    for (int x = 1; x < right; ++x) expect(x, y, kHelpBoxColour, "inside");
  }
  if (count > 12) wrong.push_back("and " + std::to_string(count - 12) + " more");
  return wrong;
}

int DarkPixels(const Screenshot& shot) {
  int dark = 0;
  for (int y = 1; y <= kHelpBoxHeight; ++y)
    for (int x = 1; x <= kHelpBoxWidth; ++x)
      if (IsDark(shot.At(x, y))) ++dark;
  return dark;
}

TEST_F(HelpBoxTest, IsARaisedGreenPanelCentredOnTheScreenWithText) {
  Launch();
  const Rect box = HelpBox();
  // The page may be painted a little after the box first shows.
  const std::vector<Point> around = {{box.x - 1, box.y - 1},
                                     {box.x + box.width, box.y + box.height},
                                     {box.x - 1, box.y + box.height / 2},
                                     {box.x + box.width, box.y + box.height / 2}};
  ASSERT_TRUE(WaitUntil(
      [&] { return HelpBoxShown(x(), box) && WaitForColour(around, kPageColour, milliseconds(0)); },
      kStartDeadline))
      << "no help box on the page; at its spots: " << ColoursAt(BoxSpots())
      << "around it: " << ColoursAt(around);
  Screenshot shot = Capture(x(), {box.x - 1, box.y - 1, box.width + 2, box.height + 2});
  ASSERT_EQ(shot.area().width, box.width + 2) << "no screenshot";

  std::vector<std::string> wrong = WrongPixels(shot);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_GT(DarkPixels(shot), 200) << "no text in the box";
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  bool box_shows;
};

class HelpBoxArgumentTest : public HelpBoxTest,
                            public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(HelpBoxArgumentTest, ShowsBySelfOnlyWithoutAnArgument) {
  Launch(GetParam().arguments);
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  if (GetParam().box_shows) {
    EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, kStartDeadline))
        << "no help box; at its spots: " << ColoursAt(BoxSpots());
    return;
  }
  // The box would show as soon as the page has loaded, so once the page
  // shows, a short watch is enough.
  std::vector<Point> spots = CornersAndCentre();
  const std::vector<Point> box_spots = BoxSpots();
  spots.insert(spots.end(), box_spots.begin(), box_spots.end());
  bool box_seen = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        box_seen = box_seen || !HelpBoxGone(x(), HelpBox());
        return WaitForColour(spots, kPageColour, milliseconds(0));
      },
      kStartDeadline))
      << "the page did not show: " << ColoursAt(spots);
  box_seen = box_seen || WaitUntil([&] { return !HelpBoxGone(x(), HelpBox()); }, seconds(3));
  EXPECT_FALSE(box_seen) << "the help box showed by itself";
}

INSTANTIATE_TEST_SUITE_P(Arguments, HelpBoxArgumentTest,
                         ::testing::Values(ArgumentCase{"None", {}, true},
                                           ArgumentCase{"OneEmpty", {""}, true},
                                           ArgumentCase{"One", {"x"}, false},
                                           ArgumentCase{"Two", {"x", "y"}, false},
                                           ArgumentCase{"OneWithASpace", {"two words"}, false},
                                           ArgumentCase{"EmptyThenOne", {"", "x"}, false}),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
