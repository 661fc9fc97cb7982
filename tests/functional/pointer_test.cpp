// The pointer over the page: the theme's (an arrow, or what the page asks
// for) rather than the X server's cross, hidden after three seconds without
// movement however the page changes it meanwhile, shown again at once when
// it moves; a click while it is hidden still reaches the page. Read from the
// X server's own record of the pointer's picture (XFixes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_test.h"
#include "script_page.h"
#include "x_input.h"

// After the test framework, whose names Xlib's macros (None, Bool) would clash with.
#include <X11/extensions/Xfixes.h>

namespace lumenpane::test {
namespace {

constexpr Rgb kBefore{200, 60, 40};
constexpr Rgb kClicked{40, 160, 220};

// A page that changes its pointer under a still mouse, as a dashboard that
// redraws does (the engine then sets the new one by itself), and turns
// kClicked on a click.
const std::string kScript =
    "let flips = 0;\n"
    "setInterval(() => {\n"
    "  document.body.style.cursor = ++flips % 2 ? 'text' : 'crosshair';\n"
    "}, 100);\n"
    "window.addEventListener('click', () => paint(GOOD));\n";

// The pointer's picture as the X server shows it now: its pixels (ARGB).
struct PointerPicture {
  std::vector<unsigned long> pixels;

  bool Visible() const {
    for (unsigned long pixel : pixels)
      if ((pixel >> 24) != 0) return true;
    return false;
  }
  bool operator==(const PointerPicture&) const = default;
};

PointerPicture PictureNow(XSession& session) {
  XFixesCursorImage* image = XFixesGetCursorImage(session.display());
  PointerPicture picture;
  if (image == nullptr) return picture;
  picture.pixels.assign(image->pixels, image->pixels + image->width * image->height);
  XFree(image);
  return picture;
}

class PointerTest : public ProgramTest {};

TEST_F(PointerTest, ArrowHidesWhenStillShowsOnMovementAndClicksStillReachThePage) {
  StartDisplay(800, 600);
  MovePointer(x(), 400, 300);
  const PointerPicture cross = PictureNow(x());
  ASSERT_TRUE(cross.Visible()) << "the X server shows no pointer of its own";
  UsePage(ScriptPage(kBefore, kClicked, kBefore, kScript));
  Launch({"x"});
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kBefore)) << ColoursAt(CornersAndCentre());

  // The theme's pointer, as the page asks for it (text or crosshair), not
  // the X server's own.
  auto pointer_shows = [&] {
    const PointerPicture now = PictureNow(x());
    return now.Visible() && now != cross;
  };
  auto hidden = [&] { return !PictureNow(x()).Visible(); };
  MovePointer(x(), 410, 300);
  EXPECT_TRUE(WaitUntil(pointer_shows, seconds(10))) << "no pointer of the theme over the page";
  EXPECT_TRUE(WaitUntil(hidden, kStartDeadline)) << "the still pointer stayed";
  // The page's new pointers, while it stays still, do not bring it back.
  EXPECT_FALSE(WaitUntil([&] { return !hidden(); }, seconds(1)))
      << "the page's change of pointer showed it again";
  MovePointer(x(), 420, 310);
  EXPECT_TRUE(WaitUntil(pointer_shows, seconds(10))) << "the moved pointer stayed hidden";

  ASSERT_TRUE(WaitUntil(hidden, kStartDeadline));
  Click(x());
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kClicked))
      << "the click did not reach the page: " << ColoursAt(CornersAndCentre());
}

}  // namespace
}  // namespace lumenpane::test
