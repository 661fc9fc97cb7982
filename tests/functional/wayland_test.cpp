// The program on Wayland: started with no X display, it runs as a client of
// the compositor (weston's kiosk and desktop shells, cage), covers the one
// output with the page, shows the help box centred in it on F1 and ends
// with exit code 0 on Escape, as on X11. The compositor draws into a window
// of the test's X server, so the screenshots and key presses are the usual
// ones (see nested_compositor.h).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "help_box.h"
#include "nested_compositor.h"
#include "pages.h"
#include "program_test.h"
#include "x_input.h"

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

class WaylandTest : public ProgramTest, public ::testing::WithParamInterface<WaylandCase> {
 protected:
  void SetUp() override {
    StartDisplay(GetParam().width, GetParam().height);
    compositor_ = std::make_unique<NestedCompositor>(GetParam().compositor, server().display_name(),
                                                     GetParam().width, GetParam().height);
    // Keys reach the compositor through its window. It draws its pointer
    // where the X pointer last moved: well away from every spot looked at.
    FocusWindow(x(), compositor_->window());
    MovePointer(x(), GetParam().width / 4 - 10, GetParam().height * 3 / 4 - 10);
    MovePointer(x(), GetParam().width / 4, GetParam().height * 3 / 4);
    UsePage(SolidPage(kPageColour));
  }

  void TearDown() override {
    ProgramTest::TearDown();
    if (HasFailure() && compositor_) std::cout << "The compositor's log:\n" << compositor_->Log();
  }

  // Starts the program as a Wayland client: no X display, and no backend asked for.
  void LaunchOnWayland(std::vector<std::string> arguments = {"x"}) {
    LaunchOptions options;
    options.arguments = std::move(arguments);
    options.environment = {{"DISPLAY", std::nullopt},
                           {"GDK_BACKEND", std::nullopt},
                           {"XDG_RUNTIME_DIR", compositor_->runtime_dir().string()},
                           {"WAYLAND_DISPLAY", NestedCompositor::kSocketName}};
    Launch(std::move(options));
  }

  // The corners, the centre and the middle of each edge of the output.
  std::vector<Point> OutputSpots() const {
    const int w = GetParam().width, h = GetParam().height;
    return {{0, 0},     {w - 1, 0},     {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2},
            {w / 2, 0}, {w / 2, h - 1}, {0, h / 2}, {w - 1, h / 2}};
  }

  std::unique_ptr<NestedCompositor> compositor_;
};

TEST_P(WaylandTest, CoversTheOutputWithThePage) {
  LaunchOnWayland();
  EXPECT_TRUE(WaitForColour(OutputSpots(), kPageColour))
      << "edges and centre of the output: " << ColoursAt(OutputSpots());
  EXPECT_TRUE(Windows().empty()) << "the program opened a window on the X server";
  EXPECT_TRUE(program().Running());
}

TEST_P(WaylandTest, F1ShowsTheHelpBoxCentredInTheOutput) {
  LaunchOnWayland();
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  TapKey(x(), XK_F1);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, seconds(10)))
      << "no box centred in the output; at its place: " << HelpBoxSpotsShowing(x(), HelpBox())
      << " of " << HelpBoxSpots() << " spots show it";
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxGone(x(), HelpBox()); }, seconds(10)))
      << "the box did not go";
}

TEST_P(WaylandTest, EscapeEndsWithExitCodeZero) {
  LaunchOnWayland();
  ASSERT_TRUE(WaitForColour(OutputSpots(), kPageColour)) << ColoursAt(OutputSpots());
  TapKey(x(), XK_Escape);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandTest,
                         ::testing::Values(WaylandCase{Compositor::kWestonKiosk, 1920, 1080},
                                           WaylandCase{Compositor::kWestonKiosk, 1280, 1024},
                                           WaylandCase{Compositor::kWestonDesktop, 1920, 1080},
                                           WaylandCase{Compositor::kWestonDesktop, 1280, 1024},
                                           WaylandCase{Compositor::kCage, 1920, 1080},
                                           WaylandCase{Compositor::kCage, 1280, 1024}),
                         CaseName);

}  // namespace
}  // namespace lumenpane::test
