// The program's window: one borderless top-level window over the whole
// primary screen, named and classed as the program.
#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 90, 200};

// The sizes of the icons in a window's _NET_WM_ICON (width, height and
// the pixels of each, one after another), as "32x32 48x48 ...".
std::string IconSizes(XSession& x, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x.display(), window, x.AtomNamed("_NET_WM_ICON"), 0, 1 << 20, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
      data == nullptr)
    return "";
  const long* values = reinterpret_cast<const long*>(data);
  std::string sizes;
  for (unsigned long at = 0; at + 2 <= count;) {
    const long width = values[at], height = values[at + 1];
    sizes += (sizes.empty() ? "" : " ") + std::to_string(width) + "x" + std::to_string(height);
    at += 2 + static_cast<unsigned long>(width * height);
  }
  XFree(data);
  return sizes;
}

class WindowTest : public ProgramTest {};

TEST_F(WindowTest, IsOneUndecoratedTopLevelNamedAfterTheProgram) {
  StartDisplay(1920, 1080);
  UsePage(SolidPage(kPageColour));
  Launch({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  std::vector<WindowInfo> windows = Windows();
  ASSERT_EQ(windows.size(), 1u) << "mapped top-level windows of the program";
  const WindowInfo& window = windows.front();
  EXPECT_EQ(window.wm_name, kWindowTitle);
  EXPECT_EQ(window.net_wm_name, kWindowTitle);
  EXPECT_EQ(window.res_name, "lumenpane");
  EXPECT_EQ(window.res_class, kAppId);
  EXPECT_EQ(window.pid, program().pid());
  EXPECT_FALSE(window.override_redirect) << "the window must stay under a window manager's care";
  // _MOTIF_WM_HINTS: flags, functions, decorations, ...; flag 2 says the
  // decorations field is set, and it asks for none.
  ASSERT_GE(window.motif_hints.size(), 3u) << "no _MOTIF_WM_HINTS: the window asks for a frame";
  EXPECT_TRUE(window.motif_hints[0] & 2) << "decorations not specified";
  EXPECT_EQ(window.motif_hints[2], 0) << "the window asks for decorations";
}

// The icons come once the page has started and the window has shown; a
// window manager's switcher or task bar then finds every size.
TEST_F(WindowTest, CarriesTheApplicationIconInEverySize) {
  StartDisplay(1280, 1024);
  UsePage(SolidPage(kPageColour));
  Launch({"x"});
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  const std::string all = "32x32 48x48 64x64 128x128";
  std::string sizes;
  EXPECT_TRUE(WaitUntil(
      [&] {
        sizes = IconSizes(x(), window->id);
        return sizes == all;
      },
      kStartDeadline))
      << "_NET_WM_ICON holds: " << sizes;
}

struct ScreenSize {
  int width;
  int height;
};

class WindowCoverTest : public ProgramTest, public ::testing::WithParamInterface<ScreenSize> {};

TEST_P(WindowCoverTest, CoversThePrimaryScreenWithThePage) {
  StartDisplay(GetParam().width, GetParam().height);
  UsePage(SolidPage(kPageColour));
  Launch({"x"});
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";

  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour))
      << "corners and centre: " << ColoursAt(CornersAndCentre());
  window = WaitForMainWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(ToString(window->geometry), ToString(ScreenArea()));
  EXPECT_TRUE(program().Running());
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, WindowCoverTest,
                         ::testing::Values(ScreenSize{1920, 1080}, ScreenSize{1280, 1024}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace lumenpane::test
