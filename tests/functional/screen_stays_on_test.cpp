// The screen stays on while the program shows its page in a window of its
// own: the X server's screen saver (and with it its display power saving)
// does not start however long nobody touches the keyboard or mouse, and
// starts again once the program has ended. Inside a screen saver's window
// the saver owns the screen, and nothing is held off.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "pages.h"
#include "program_test.h"
#include "wayland_compositor.h"
#include "x_input.h"

// After the test framework, whose names Xlib's macros (None, Bool) would clash with.
#include <X11/extensions/scrnsaver.h>

namespace lumenpane::test {
namespace {

// The X server's screen saver starts after this long without input (as
// `xset s 2` sets it), and is seen as started after twice as long.
constexpr int kSaverTimeoutSeconds = 2;
constexpr seconds kIdle{2 * kSaverTimeoutSeconds + 1};
constexpr Rgb kPageColour{40, 160, 220};

class ScreenStaysOnTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartDisplay(800, 600);
    XSetScreenSaver(x().display(), kSaverTimeoutSeconds, 0, DefaultBlanking, DefaultExposures);
    XSync(x().display(), False);
    UsePage(SolidPage(kPageColour));
  }

  // The screen saver has started (the screen is blanked).
  bool SaverOn() {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(x().display(), x().root(), info);
    const bool on = info->state == ScreenSaverOn;
    XFree(info);
    return on;
  }
};

TEST_F(ScreenStaysOnTest, ScreenSaverWaitsWhileThePageShowsAndStartsAfterTheEnd) {
  ASSERT_TRUE(WaitUntil([&] { return SaverOn(); }, kIdle))
      << "the X server's screen saver did not start by itself";
  Launch({"x"});
  const std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  // The saver that had started has ended, and does not start again.
  EXPECT_TRUE(WaitUntil([&] { return !SaverOn(); }, kStartDeadline))
      << "the screen saver that had started did not end";
  std::this_thread::sleep_for(kIdle);
  EXPECT_FALSE(SaverOn()) << "the screen saver started while the page showed";

  SendDeleteWindow(x(), window->id);
  ASSERT_TRUE(program().WaitForExit(kExitDeadline));
  EXPECT_TRUE(WaitUntil([&] { return SaverOn(); }, kIdle))
      << "the screen saver did not start again after the program ended";
}

TEST_F(ScreenStaysOnTest, InsideAScreenSaversWindowNothingIsHeldOff) {
  Display* display = x().display();
  const Window saver = XCreateSimpleWindow(display, x().root(), 0, 0, 800, 600, 0, 0,
                                           BlackPixel(display, DefaultScreen(display)));
  XMapWindow(display, saver);
  XSync(display, False);
  LaunchOptions options;
  options.arguments = {"-root"};
  options.environment["XSCREENSAVER_WINDOW"] = std::to_string(saver);
  Launch(std::move(options));
  ASSERT_TRUE(WaitForColour({{400, 300}}, kPageColour))
      << "the page did not show in the saver's window: " << ColoursAt({{400, 300}});
  EXPECT_TRUE(WaitUntil([&] { return SaverOn(); }, kIdle))
      << "the screen saver was held off inside a screen saver's window";
  EXPECT_TRUE(program().Running());
}

// On Wayland the compositor is asked, through its idle-inhibit protocol, not
// to go idle while the page's window is visible, and that ends with the
// program. Read from libwayland's own trace of what the program asks, under
// cage, which offers the protocol (Debian 12's weston does not).
class ScreenStaysOnWaylandTest : public ProgramTest {};

TEST_F(ScreenStaysOnWaylandTest, CompositorIsAskedNotToIdleWhileThePageShows) {
  StartDisplay(1024, 768);
  WaylandCompositor compositor(Compositor::kCage, server().display_name(), 1024, 768);
  FocusWindow(x(), compositor.window());
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment = {{"DISPLAY", std::nullopt},
                         {"GDK_BACKEND", std::nullopt},
                         {"XDG_RUNTIME_DIR", compositor.runtime_dir().string()},
                         {"WAYLAND_DISPLAY", WaylandCompositor::kSocketName},
                         {"WAYLAND_DEBUG", "client"}};
  Launch(std::move(options));
  ASSERT_TRUE(WaitForColour({{512, 384}}, kPageColour)) << ColoursAt({{512, 384}});
  EXPECT_TRUE(WaitUntil(
      [&] {
        return program().Stderr().find(".create_inhibitor(new id zwp_idle_inhibitor_v1@") !=
               std::string::npos;
      },
      kStartDeadline))
      << "the compositor was not asked to stay awake";

  TapKey(x(), XK_Escape);
  ASSERT_TRUE(program().WaitForExit(kExitDeadline));
  const std::string trace = program().Stderr();
  const size_t created = trace.find(".create_inhibitor(new id zwp_idle_inhibitor_v1@");
  ASSERT_NE(created, std::string::npos);
  const size_t id_at = created + std::string(".create_inhibitor(new id ").size();
  const std::string inhibitor = trace.substr(id_at, trace.find(',', id_at) - id_at);
  EXPECT_NE(trace.find(inhibitor + ".destroy()"), std::string::npos)
      << inhibitor << " was not released at the end";
}

}  // namespace
}  // namespace lumenpane::test
