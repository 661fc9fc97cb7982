// An X server with a Wayland compositor on it, for the tests of the program
// as the compositor's client: the compositor draws into a window of the
// test's X server, so the screenshots and key presses are the usual ones
// (see wayland_compositor.h).
#pragma once

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_test.h"
#include "wayland_compositor.h"
#include "x_input.h"
#include "x_screen.h"

namespace lumenpane::test {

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
                           {"WAYLAND_DISPLAY", compositor_->socket_name()}};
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

}  // namespace lumenpane::test
