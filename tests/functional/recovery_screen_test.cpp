// What the screen shows around the page's recovery: the waiting screen's
// text wraps and fits a small screen, the help box shows above the waiting
// screen on F1 and by itself only once the page has really loaded, Escape
// on the waiting screen ends the program, and Escape on a looping page
// leaves no web process.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "help_box.h"
#include "recovery_fixture.h"
#include "x_input.h"
#include "x_screen.h"

namespace lumenpane::test {
namespace {

TEST_F(RecoveryTest, TheHelpBoxShowsOnceAfterThePageHasFirstLoadedWhateverIsRetried) {
  server_.Serve(kPath, HttpResponse::Html(SolidPage(kPageColour)));
  server_.Down();
  LaunchScaled({});  // No argument: the help box shows after the first loaded page.
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  auto box_appears = [&](milliseconds within) {
    return WaitUntil([&] { return !HelpBoxGone(x(), HelpBox()); }, within);
  };

  // 1. The waiting page is no loaded page.
  ASSERT_TRUE(WaitForLines(2)) << program().Stderr();
  ASSERT_TRUE(WaitForColour(Corners(), kWaitingColour)) << ColoursAt(Corners());
  EXPECT_FALSE(box_appears(seconds(1))) << "the help box showed over the waiting page";
  // 2. The page loads: the box shows, once.
  server_.Up();
  ASSERT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, kStartDeadline))
      << "no help box after the page loaded";
  ASSERT_TRUE(WaitUntil([&] { return HelpBoxGone(x(), HelpBox()); }, seconds(10)))
      << "the help box stayed";
  // 3. The page's process dies and the page comes back: no box again.
  ASSERT_GT(KillWebProcesses(), 0u) << "no web process below the program";
  ASSERT_TRUE(WaitForLines(5)) << program().Stderr();
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour, kStartDeadline))
      << ColoursAt(CornersAndCentre());
  EXPECT_FALSE(box_appears(seconds(3))) << "the help box showed a second time";
}

TEST_F(RecoveryTest, EscapeOnALoopingPageLeavesNoWebProcess) {
  server_.Serve(kPath, HttpResponse::Html(LoopingPage(kLoopColour)));
  // At the program's own times, the loop is never cut short by the recovery.
  Launch({"x"});
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kLoopColour)) << ColoursAt(CornersAndCentre());
  std::this_thread::sleep_for(seconds(1));  // The loop has begun.
  const std::vector<ProcessRef> web = RunningDescendantsNamed(program().pid(), kWebProcessName);
  ASSERT_FALSE(web.empty()) << "no web process below the program";

  FocusWindow(x(), window->id);
  TapKey(x(), XK_Escape);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
  EXPECT_TRUE(WaitUntilAllEnd(web, seconds(1)))
      << "still running a second after the program:" << StillRunning(web);
}

TEST_F(RecoveryTest, F1ShowsTheHelpBoxAboveTheWaitingScreen) {
  server_.Serve(kPath, HttpResponse::Html(SolidPage(kPageColour)));
  server_.Down();
  LaunchScaled({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForLines(2)) << program().Stderr();
  ASSERT_TRUE(WaitForColour(Corners(), kWaitingColour)) << ColoursAt(Corners());
  FocusMainWindow();
  TapKey(x(), XK_F1);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, seconds(10)))
      << "no help box over the waiting screen";
}

TEST_F(RecoveryTest, EscapeOnTheWaitingScreenEndsTheProgram) {
  server_.Down();
  LaunchScaled({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForLines(2)) << program().Stderr();
  ASSERT_TRUE(WaitForColour(Corners(), kWaitingColour)) << ColoursAt(Corners());
  FocusMainWindow();
  TapKey(x(), XK_Escape);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "Escape on the waiting screen did not end the program";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

class SmallScreenRecoveryTest : public RecoveryTest {
 protected:
  void SetUp() override {
    StartDisplay(640, 480);
    // An address far longer than the screen is wide, with no space to break at.
    WriteFile(url_file(), LongAddress() + "\r\n");
  }
  std::string LongAddress() const { return server_.Url(kPath) + "?" + std::string(300, 'q'); }
};

TEST_F(SmallScreenRecoveryTest, TheWaitingScreensTextWrapsWithinTheScreen) {
  server_.Down();
  LaunchScaled({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForLines(2)) << program().Stderr();
  ASSERT_TRUE(WaitForColour(Corners(), kWaitingColour)) << ColoursAt(Corners());
  // The text stays inside its margins (8 % of the width each side) ...
  const Rect right_margin{600, 0, 40, 480};
  const Screenshot margin = Capture(x(), right_margin);
  EXPECT_EQ(PixelsOf(margin, kWaitingColour), 40L * 480) << "text in the right margin";
  // ... and is there, top to bottom: the address and the reason fill lines.
  const Screenshot text = Capture(x(), {52, 0, 536, 480});
  EXPECT_LT(PixelsOf(text, kWaitingColour), 536L * 480) << "no text on the waiting screen";
  const Screenshot bottom = Capture(x(), {0, 470, 640, 10});
  EXPECT_EQ(PixelsOf(bottom, kWaitingColour), 640L * 10) << "the text runs off the bottom";
}

}  // namespace
}  // namespace lumenpane::test
