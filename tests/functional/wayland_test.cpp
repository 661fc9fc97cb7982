// The program on Wayland: started with no X display, it runs as a client of
// the compositor (weston's kiosk and desktop shells, cage), covers the one
// output with the page, shows the help box centred in it on F1, shows its
// error box, and ends with exit code 0 on Escape, as on X11. The compositor
// draws into a window of the test's X server, so the screenshots and key
// presses are the usual ones (see wayland_compositor.h).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "help_box.h"
#include "pages.h"
#include "program_test.h"
#include "wayland_compositor.h"
#include "x_input.h"
#include "x_screen.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 90, 200};

struct WaylandCase {
  Compositor compositor;
  int width;
  int height;
};

std::string CaseName(const ::testing::TestParamInfo<WaylandCase>& info) {
  return CompositorName(info.param.compositor) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height);
}

// An X server with a compositor on it, whose one output covers its screen.
class OnCompositorTest : public ProgramTest {
 protected:
  // Outputs after the first lie to its right on the X screen.
  void StartCompositor(Compositor kind, int width, int height, int outputs = 1) {
    StartDisplay(width * outputs, height);
    compositor_ =
        std::make_unique<WaylandCompositor>(kind, server().display_name(), width, height, outputs);
    // Keys reach the compositor through its window. It draws its pointer
    // where the X pointer last moved: well away from every spot looked at.
    FocusWindow(x(), compositor_->window());
    MovePointer(x(), width / 4 - 10, height * 3 / 4 - 10);
    MovePointer(x(), width / 4, height * 3 / 4);
  }

  void TearDown() override {
    ProgramTest::TearDown();
    if (HasFailure() && compositor_) std::cout << "The compositor's log:\n" << compositor_->Log();
  }

  // Options that make the program a client of the compositor: no X display
  // and no backend asked for, so it has to choose Wayland itself.
  LaunchOptions OnWayland(std::vector<std::string> arguments = {"x"}) const {
    LaunchOptions options;
    options.arguments = std::move(arguments);
    options.environment = {{"DISPLAY", std::nullopt},
                           {"GDK_BACKEND", std::nullopt},
                           {"XDG_RUNTIME_DIR", compositor_->runtime_dir().string()},
                           {"WAYLAND_DISPLAY", WaylandCompositor::kSocketName}};
    return options;
  }

  // The corners, the centre and the middle of each edge of `output` (the
  // whole X screen when none is named).
  std::vector<Point> OutputSpots(std::optional<Rect> output = std::nullopt) const {
    const Rect area = output.value_or(ScreenArea());
    const int x = area.x, y = area.y, r = area.x + area.width - 1, b = area.y + area.height - 1;
    const int cx = area.x + area.width / 2, cy = area.y + area.height / 2;
    return {{x, y}, {r, y}, {x, b}, {r, b}, {cx, cy}, {cx, y}, {cx, b}, {x, cy}, {r, cy}};
  }

  // Escape, and the program ends with exit code 0.
  void ExpectEscapeEndsIt() {
    TapKey(x(), XK_Escape);
    std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
    ASSERT_TRUE(status) << "the program still runs";
    EXPECT_EQ(status->ToString(), "exit code 0");
  }

  std::unique_ptr<WaylandCompositor> compositor_;
};

class WaylandTest : public OnCompositorTest, public ::testing::WithParamInterface<WaylandCase> {
 protected:
  void SetUp() override {
    StartCompositor(GetParam().compositor, GetParam().width, GetParam().height);
    UsePage(SolidPage(kPageColour));
    Launch(OnWayland());
  }
};

TEST_P(WaylandTest, CoversTheOutputWithThePage) {
  EXPECT_TRUE(WaitForColour(OutputSpots(), kPageColour))
      << "edges and centre of the output: " << ColoursAt(OutputSpots());
  EXPECT_TRUE(Windows().empty()) << "the program opened a window on the X server";
  // cage's own screenshot (grim, without the pointer): the page and nothing else.
  if (GetParam().compositor == Compositor::kCage) {
    Screenshot shot = compositor_->CaptureOutput();
    EXPECT_EQ(ToString(shot.area()), ToString(ScreenArea()));
    EXPECT_EQ(PixelsOf(shot, kPageColour), long{ScreenArea().width} * ScreenArea().height);
  }
  EXPECT_TRUE(program().Running());
}

// What the program says to the compositor, from libwayland's own trace.
class WaylandNameTest : public OnCompositorTest {};

TEST_F(WaylandNameTest, WindowCarriesTheApplicationIdAndTitle) {
  StartCompositor(Compositor::kWestonKiosk, 1280, 1024);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options = OnWayland();
  options.environment["WAYLAND_DEBUG"] = "client";
  Launch(std::move(options));
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  const std::string trace = program().Stderr();
  EXPECT_NE(trace.find(".set_app_id(\"" + kAppId + "\")"), std::string::npos)
      << "no application id " << kAppId;
  EXPECT_NE(trace.find(".set_title(\"" + kWindowTitle + "\")"), std::string::npos);
  EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\.set_fullscreen\(wl_output[@#]\d)")))
      << "the window did not ask to be full screen (libwayland 1.21 traces wl_output@N, 1.23 #N)";
}

TEST_P(WaylandTest, F1ShowsTheHelpBoxCentredInTheOutput) {
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  TapKey(x(), XK_F1);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, seconds(10)))
      << "no box centred in the output; at its place: " << HelpBoxSpotsShowing(x(), HelpBox())
      << " of " << HelpBoxSpots() << " spots show it";
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxGone(x(), HelpBox()); }, seconds(10)))
      << "the box did not go";
}

TEST_P(WaylandTest, EscapeEndsWithExitCodeZero) {
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  ExpectEscapeEndsIt();
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandTest,
                         ::testing::Values(WaylandCase{Compositor::kWestonKiosk, 1920, 1080},
                                           WaylandCase{Compositor::kWestonKiosk, 1280, 1024},
                                           WaylandCase{Compositor::kWestonDesktop, 1920, 1080},
                                           WaylandCase{Compositor::kWestonDesktop, 1280, 1024},
                                           WaylandCase{Compositor::kCage, 1920, 1080},
                                           WaylandCase{Compositor::kCage, 1280, 1024}),
                         CaseName);

// Two outputs side by side: the window covers the first one and no more, and
// the help box lies in the middle of that output.
class TwoOutputsTest : public OnCompositorTest {};

TEST_F(TwoOutputsTest, CoversTheFirstOutputOnly) {
  constexpr int kWidth = 1280, kHeight = 1024;
  StartCompositor(Compositor::kWestonDesktop, kWidth, kHeight, 2);
  UsePage(SolidPage(kPageColour));
  Launch(OnWayland());
  const Rect first{0, 0, kWidth, kHeight}, second{kWidth, 0, kWidth, kHeight};
  ASSERT_TRUE(WaitForColour(OutputSpots(first), kPageColour))
      << "the first output: " << ColoursAt(OutputSpots(first));
  for (const Point& spot : OutputSpots(second))
    EXPECT_NE(PixelAt(x(), spot.x, spot.y), kPageColour)
        << "the page reaches the second output at (" << spot.x << "," << spot.y << ")";

  TapKey(x(), XK_F1);
  const Rect box = HelpBoxArea(kWidth, kHeight);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), box); }, seconds(10)))
      << "no box in the middle of the first output; " << HelpBoxSpotsShowing(x(), box) << " of "
      << HelpBoxSpots() << " spots show it";
}

// A start page that can't be had: the error box takes the keyboard, its line
// goes to standard error, and the program goes on after it.
class WaylandErrorBoxTest : public OnCompositorTest,
                            public ::testing::WithParamInterface<WaylandCase> {
 protected:
  // The window's colour (the toolkit's button face) and its design area.
  static constexpr Rgb kWindowColour{212, 208, 200};
  static constexpr long kDesignArea = 663 * 435;

  // How many pixels of the output show the window's colour.
  long WindowPixels() { return PixelsOf(Capture(x(), ScreenArea()), kWindowColour); }
};

TEST_P(WaylandErrorBoxTest, ShowsTheBoxAndGoesOnAfterIt) {
  StartCompositor(GetParam().compositor, GetParam().width, GetParam().height);
  WriteFile(url_file(), "");
  Launch(OnWayland());
  ASSERT_TRUE(WaitUntil([&] { return !ProgramMessages().empty(); }, kStartDeadline))
      << "nothing on standard error; the program " << (program().Running() ? "runs" : "ended");
  EXPECT_EQ(ProgramMessages(), std::vector<std::string>{"lumenpane: List index out of bounds (0)"});
  // The window shows only once the box has gone: Return is the box's button.
  EXPECT_FALSE(WaitUntil([&] { return WindowPixels() > 0; }, seconds(1)))
      << "the window shows while the box is up";
  TapKey(x(), XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return WindowPixels() >= kDesignArea * 9 / 10; }, seconds(10)))
      << "no window after the box: " << WindowPixels() << " pixels of its colour";
  // Not at the size of the output: where the compositor leaves the size to
  // the program, the window keeps its design size, as on X11.
  if (GetParam().compositor == Compositor::kWestonDesktop) {
    EXPECT_LE(WindowPixels(), kDesignArea);
  }
  EXPECT_TRUE(program().Running());
  ExpectEscapeEndsIt();
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandErrorBoxTest,
                         ::testing::Values(WaylandCase{Compositor::kWestonKiosk, 1280, 1024},
                                           WaylandCase{Compositor::kWestonDesktop, 1280, 1024},
                                           WaylandCase{Compositor::kCage, 1280, 1024}),
                         CaseName);

// Which display system runs: X11 where an X display is set, Wayland where
// not, and GDK_BACKEND's choice over both.
struct ChoiceCase {
  const char* name;
  const char* gdk_backend;  // nullptr: unset
  bool on_x11;
};

class BackendChoiceTest : public OnCompositorTest,
                          public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(BackendChoiceTest, FollowsTheDisplayAndGdkBackend) {
  StartCompositor(Compositor::kWestonKiosk, 1280, 1024);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options = OnWayland();
  options.environment["DISPLAY"] = server().display_name();
  if (GetParam().gdk_backend != nullptr)
    options.environment["GDK_BACKEND"] = GetParam().gdk_backend;
  Launch(std::move(options));
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  EXPECT_EQ(!Windows().empty(), GetParam().on_x11)
      << (GetParam().on_x11 ? "no window on the X server" : "a window on the X server");
}

INSTANTIATE_TEST_SUITE_P(Environments, BackendChoiceTest,
                         ::testing::Values(ChoiceCase{"DisplaySet", nullptr, true},
                                           ChoiceCase{"WaylandAskedFor", "wayland", false},
                                           ChoiceCase{"X11AskedFor", "x11", true}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) {
                           return std::string(info.param.name);
                         });

// WAYLAND_DISPLAY as a path: in XDG_RUNTIME_DIR it is the socket there by
// name; elsewhere WebKit's sandbox can't reach it, so the page runs without
// the sandbox and says so. Either way the page shows.
struct SocketPathCase {
  const char* name;
  bool in_runtime_dir;
};

class SocketPathTest : public OnCompositorTest,
                       public ::testing::WithParamInterface<SocketPathCase> {};

TEST_P(SocketPathTest, ShowsThePage) {
  StartCompositor(Compositor::kWestonKiosk, 1280, 1024);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options = OnWayland();
  const std::string socket = (compositor_->runtime_dir() / WaylandCompositor::kSocketName).string();
  options.environment["WAYLAND_DISPLAY"] = socket;
  // Else the program's runtime folder is the fixture's own, not the socket's.
  if (!GetParam().in_runtime_dir) options.environment.erase("XDG_RUNTIME_DIR");
  Launch(std::move(options));
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  const std::string notice =
      "lumenpane: The page runs without a sandbox: WAYLAND_DISPLAY names a socket outside "
      "XDG_RUNTIME_DIR (\"" +
      socket + "\"), which the sandbox can't reach";
  const std::vector<std::string> messages = AllProgramMessages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), notice), GetParam().in_runtime_dir ? 0 : 1)
      << program().Stderr();
  EXPECT_TRUE(program().Running());
}

INSTANTIATE_TEST_SUITE_P(Places, SocketPathTest,
                         ::testing::Values(SocketPathCase{"InRuntimeDir", true},
                                           SocketPathCase{"Elsewhere", false}),
                         [](const ::testing::TestParamInfo<SocketPathCase>& info) {
                           return std::string(info.param.name);
                         });

// No display of either kind: the message names the Wayland display tried.
struct NoCompositorCase {
  const char* name;
  const char* wayland_display;  // nullptr: unset
  const char* named;
};

class NoCompositorTest : public ProgramTest,
                         public ::testing::WithParamInterface<NoCompositorCase> {};

TEST_P(NoCompositorTest, FailsWithExitCodeOneNamingTheDisplay) {
  LaunchOptions options;
  options.environment = {{"DISPLAY", std::nullopt}, {"GDK_BACKEND", std::nullopt}};
  if (GetParam().wayland_display != nullptr)
    options.environment["WAYLAND_DISPLAY"] = GetParam().wayland_display;
  Launch(std::move(options));
  ExpectFailedStart(std::string("Cannot open display \"") + GetParam().named + "\"");
}

INSTANTIATE_TEST_SUITE_P(Sockets, NoCompositorTest,
                         ::testing::Values(NoCompositorCase{"Default", nullptr, "wayland-0"},
                                           NoCompositorCase{"Named", "wl-none", "wl-none"}),
                         [](const ::testing::TestParamInfo<NoCompositorCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
