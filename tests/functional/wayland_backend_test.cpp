// Which display system the program uses, and how it names the display it
// could not open: X11 where an X display is set, Wayland where not,
// GDK_BACKEND's choice over both, and WAYLAND_DISPLAY as a name or a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "on_compositor.h"
#include "pages.h"
#include "program_test.h"
#include "wayland_compositor.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 90, 200};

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

// No display of either kind: the message names the Wayland display tried,
// or, with none named, what is missing.
struct NoCompositorCase {
  const char* name;
  const char* wayland_display;  // nullptr: unset
  const char* reason;
};

class NoCompositorTest : public ProgramTest,
                         public ::testing::WithParamInterface<NoCompositorCase> {};

TEST_P(NoCompositorTest, FailsWithExitCodeOneNamingTheDisplay) {
  LaunchOptions options;
  options.environment = {{"DISPLAY", std::nullopt}, {"GDK_BACKEND", std::nullopt}};
  if (GetParam().wayland_display != nullptr)
    options.environment["WAYLAND_DISPLAY"] = GetParam().wayland_display;
  Launch(std::move(options));
  ExpectFailedStart(GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, NoCompositorTest,
    ::testing::Values(NoCompositorCase{"Default", nullptr,
                                       "Cannot open a display: neither DISPLAY nor "
                                       "WAYLAND_DISPLAY is set"},
                      NoCompositorCase{"Named", "wl-none", "Cannot open display \"wl-none\""}),
    [](const ::testing::TestParamInfo<NoCompositorCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace lumenpane::test
