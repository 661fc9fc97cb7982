// With no window manager, as in the kiosk session, the X server gives the
// keyboard to whatever lies under the pointer. The program's window takes it
// itself: after the start page's error box has been answered, Escape reaches
// the window, which keeps its design size, wherever the pointer is.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "program_test.h"
#include "x_input.h"
// After the test headers: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace lumenpane::test {
namespace {

class NoWindowManagerTest : public ProgramTest {};

// The window that has the X keyboard focus now.
Window FocusedWindow(XSession& x) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(x.display(), &focus, &revert);
  return focus;
}

TEST_F(NoWindowManagerTest, KeysReachTheWindowAfterTheErrorBoxWhereverThePointerIs) {
  constexpr int kWidth = 1920, kHeight = 1080;
  StartDisplay(kWidth, kHeight);
  std::filesystem::create_directory(url_file());  // a start-page file that can't be read
  Launch();
  std::optional<WindowInfo> box = WaitForErrorBox();
  ASSERT_TRUE(box) << "no error box; standard error:\n" << program().Stderr();
  // The box is in the middle of the display, and so under the pointer there.
  MovePointer(x(), kWidth / 2, kHeight / 2);
  TapKey(x(), XK_Return);

  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no main window after the box";
  const Rect& place = window->geometry;
  ASSERT_FALSE(place.x <= kWidth / 2 && kWidth / 2 < place.x + place.width &&
               place.y <= kHeight / 2 && kHeight / 2 < place.y + place.height)
      << "the window lies under the pointer: " << ToString(place);
  EXPECT_TRUE(WaitUntil([&] { return FocusedWindow(x()) == window->id; }, kStartDeadline))
      << "the X focus is on window " << FocusedWindow(x()) << ", not on " << window->id;

  TapKey(x(), XK_Escape);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "Escape did not end the program";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

}  // namespace
}  // namespace lumenpane::test
