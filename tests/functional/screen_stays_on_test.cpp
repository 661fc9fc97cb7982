// The screen stays on while the program shows its page in a window of its
// own: the X server's screen saver (and with it its display power saving)
// does not start however long nobody touches the keyboard or mouse, and
// starts again once the program has ended; a desktop session's idle service
// and a Wayland compositor are asked to hold off. Inside a screen saver's
// window the saver owns the screen, and nothing is held off.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_session_bus.h"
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

  // Runs the X server's own tool, xset, on the test's display, to its end.
  std::string Xset(const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.binary = "/usr/bin/xset";
    options.arguments = arguments;
    options.working_directory = tmp_dir();
    options.environment = {{"PATH", "/usr/bin:/bin"}, {"DISPLAY", server().display_name()}};
    options.stdout_file = tmp_dir() / "xset.out";
    options.stderr_file = tmp_dir() / "xset.err";
    ChildProcess xset(std::move(options));
    std::optional<ExitStatus> status = xset.WaitForExit(kExitDeadline);
    WaitUntil([&] { return xset.OutputEnded(); }, seconds(5));
    return status ? status->ToString() + xset.Stderr() : "xset still runs";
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

// The operator's night: the screen is put out with the display's own tool
// while the page shows and stays out although the page keeps drawing; in the
// morning it is put on again with the same tool, and from then on the
// program holds blanking off as before. (Xvfb has no display power saving,
// so the screen saver's own blanking stands in for `xset dpms force off`:
// the program's hold treats both alike.)
TEST_F(ScreenStaysOnTest, TheOperatorsOffAtNightStaysAndTheHoldComesBackInTheMorning) {
  UsePage(RestlessPage(kPageColour, 8));
  Launch({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForColour({{400, 300}}, kPageColour)) << ColoursAt({{400, 300}});

  ASSERT_EQ(Xset({"s", "activate"}), "exit code 0");
  // (Xvfb blanks no picture: the server's own state says the screen is out.)
  ASSERT_TRUE(WaitUntil([&] { return SaverOn(); }, kStartDeadline)) << "the screen did not go out";
  // Longer than the screen saver's timeout, the page drawing all the while.
  EXPECT_FALSE(WaitUntil([&] { return !SaverOn(); }, kIdle)) << "the program put the screen on";

  ASSERT_EQ(Xset({"s", "reset"}), "exit code 0");
  EXPECT_TRUE(WaitUntil([&] { return !SaverOn(); }, kStartDeadline)) << "the screen stayed out";
  EXPECT_TRUE(WaitForColour({{400, 300}}, kPageColour)) << ColoursAt({{400, 300}});
  std::this_thread::sleep_for(kIdle);
  EXPECT_FALSE(SaverOn()) << "the screen saver started by day while the page showed";
  EXPECT_TRUE(program().Running());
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

// A desktop session's own idle handling (KDE Plasma's or GNOME's, on the
// session bus) is asked to hold off while the page shows, and released at
// the end with the cookie it gave.
struct SessionCase {
  const char* name;
  IdleService service;
  std::string inhibit;  // the call, with "XID" for the window's id
  std::string release;
};

void PrintTo(const SessionCase& row, std::ostream* out) {
  *out << row.name;
}

const std::string kReason = "'Showing a page on an unattended screen'";
const SessionCase kSessionCases[] = {
    {"Freedesktop", IdleService::kFreedesktopScreenSaver,
     "Inhibit('" + kAppId + "', " + kReason + ")", "UnInhibit(7,)"},
    {"Gnome", IdleService::kGnomeSessionManager,
     "Inhibit('" + kAppId + "', XID, " + kReason + ", 8)", "Uninhibit(7,)"},
};

class SessionIdleTest : public ProgramTest, public testing::WithParamInterface<SessionCase> {};

TEST_P(SessionIdleTest, SessionIsAskedToHoldOffWhileThePageShows) {
  const SessionCase& row = GetParam();
  FakeSessionBus bus(work_dir().parent_path() / "session-bus", row.service);
  StartDisplay(800, 600);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  Launch(std::move(options));
  const std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  std::string inhibit = row.inhibit;
  if (size_t at = inhibit.find("XID"); at != std::string::npos)
    inhibit.replace(at, 3, std::to_string(window->id));
  EXPECT_TRUE(WaitUntil([&] { return !bus.Calls().empty(); }, kStartDeadline))
      << "the session was not asked";
  // The service has answered; its cookie reaches the program's asking
  // thread a moment later. A close before that cancels the asking, and the
  // bus drops the hold with the program's connection instead.
  std::this_thread::sleep_for(milliseconds(500));

  SendDeleteWindow(x(), window->id);
  ASSERT_TRUE(program().WaitForExit(kExitDeadline));
  EXPECT_EQ(bus.Calls(), (std::vector<std::string>{inhibit, row.release}));
}

INSTANTIATE_TEST_SUITE_P(Services, SessionIdleTest, testing::ValuesIn(kSessionCases),
                         [](const testing::TestParamInfo<SessionCase>& info) {
                           return std::string(info.param.name);
                         });

// On Wayland the compositor is asked, through its idle-inhibit protocol, not
// to go idle while the page's window is visible, and that ends with the
// program. Read from libwayland's own trace of what the program asks, under
// cage, which offers the protocol (Debian 12's weston does not); libwayland
// 1.21 names the inhibitor zwp_idle_inhibitor_v1@N there, 1.23 ...#N.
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
        return program().Stderr().find(".create_inhibitor(new id zwp_idle_inhibitor_v1") !=
               std::string::npos;
      },
      kStartDeadline))
      << "the compositor was not asked to stay awake";

  TapKey(x(), XK_Escape);
  ASSERT_TRUE(program().WaitForExit(kExitDeadline));
  const std::string trace = program().Stderr();
  const size_t created = trace.find(".create_inhibitor(new id zwp_idle_inhibitor_v1");
  ASSERT_NE(created, std::string::npos);
  const size_t id_at = created + std::string(".create_inhibitor(new id ").size();
  const std::string inhibitor = trace.substr(id_at, trace.find(',', id_at) - id_at);
  EXPECT_NE(trace.find(inhibitor + ".destroy()"), std::string::npos)
      << inhibitor << " was not released at the end";
}

}  // namespace
}  // namespace lumenpane::test
