// Input for the page: the pointer and keys other than the program's own
// reach the page, and none of them ends the program.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

#include "pages.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kBefore{200, 60, 40};
constexpr Rgb kAfter{230, 200, 20};

class PageInputTest : public ProgramTest {
 protected:
  // Shows a page that turns from kBefore to kAfter on `event`.
  void StartWithPage(const std::string& event) {
    StartDisplay(1920, 1080);
    UsePage(ColourOnEventPage(kBefore, event, kAfter));
    Launch({"x"});
    ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
    ASSERT_TRUE(WaitForColour(CornersAndCentre(), kBefore)) << ColoursAt(CornersAndCentre());
  }

  bool EndsWithin(milliseconds watch) {
    return WaitUntil([&] { return !program().Running(); }, watch);
  }
};

TEST_F(PageInputTest, PointerMovesAndClicksReachThePageAndDoNotEndTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartWithPage("click"));
  for (const Point& point : std::vector<Point>{{10, 10}, {1900, 30}, {700, 900}, {960, 540}})
    MovePointer(x(), point.x, point.y);
  EXPECT_FALSE(EndsWithin(seconds(1))) << "moving the pointer ended the program";
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kBefore, milliseconds(0)))
      << "the page changed without a click: " << ColoursAt(CornersAndCentre());

  Click(x());
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kAfter, seconds(10)))
      << "the click did not reach the page: " << ColoursAt(CornersAndCentre());
  EXPECT_FALSE(EndsWithin(seconds(1))) << "the click ended the program";
}

TEST_F(PageInputTest, OtherKeysReachThePageAndDoNotEndTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartWithPage("keydown"));
  FocusMainWindow();
  TapKey(x(), XK_a);
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kAfter, seconds(10)))
      << "the key did not reach the page: " << ColoursAt(CornersAndCentre());
  EXPECT_FALSE(EndsWithin(seconds(1))) << "the key ended the program";
}

}  // namespace
}  // namespace lumenpane::test
