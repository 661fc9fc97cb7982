// The program on a desktop's own compositor (GNOME Shell, KWin) without a
// screen: as a Wayland client or as an X11 client through the desktop's
// Xwayland, read back through the desktop's own screenshots and typed on
// through its own input injection (see desktop_compositor.h). A test whose
// compositor can't run on this machine skips, saying why.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_compositor.h"
#include "help_box.h"
#include "program_test.h"
#include "x_screen.h"

namespace lumenpane::test {

enum class ClientBackend { kWayland, kXWayland };

struct DesktopCase {
  Desktop desktop;
  ClientBackend backend;
};

inline std::string DesktopCaseName(const DesktopCase& the_case) {
  return DesktopName(the_case.desktop) +
         (the_case.backend == ClientBackend::kWayland ? "_Wayland" : "_XWayland");
}

// The pixels of `area` in `shot` that show `colour`.
inline long PixelsIn(const Screenshot& shot, const Rect& area, const Rgb& colour) {
  long count = 0;
  for (int y = area.y; y < area.y + area.height && y < shot.area().height; ++y)
    for (int x = area.x; x < area.x + area.width && x < shot.area().width; ++x)
      count += shot.At(x, y) == colour;
  return count;
}

class OnDesktopTest : public ProgramTest {
 protected:
  // Starts `desktop`; skips the test where it can't run here. Call from
  // SetUp, where a skip ends the test.
  void StartDesktop(Desktop desktop, const DesktopLayout& layout = {}) {
    layout_ = layout;
    try {
      desktop_ = std::make_unique<DesktopCompositor>(desktop, layout);
    } catch (const DesktopUnavailable& unavailable) {
      GTEST_SKIP() << DesktopName(desktop) << " can't run here: " << unavailable.what();
    }
  }

  void TearDown() override {
    ProgramTest::TearDown();
    if (!HasFailure() || !desktop_) return;
    std::cout << "The compositor's log:\n" << desktop_->Log();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    const std::filesystem::path shot =
        std::filesystem::path(LUMENPANE_TEST_SCREENSHOT_DIR) / (name + ".ppm");
    std::filesystem::create_directories(shot.parent_path());
    SavePpm(control().Capture(), shot.string());
    std::cout << "The desktop at the end of the test: " << shot.string() << "\n";
  }

  // Options that make the program a client of the desktop, as a program
  // started in that session is: WAYLAND_DISPLAY, DISPLAY (its Xwayland) and
  // the session bus are all set. With DISPLAY set the program would choose
  // X11 itself; GDK_BACKEND chooses either, as a user can.
  LaunchOptions OnDesktop(ClientBackend backend, std::vector<std::string> arguments = {"x"}) {
    LaunchOptions options;
    options.arguments = std::move(arguments);
    options.environment = {
        {"XDG_RUNTIME_DIR", desktop_->runtime_dir().string()},
        {"WAYLAND_DISPLAY", DesktopCompositor::kSocketName},
        {"DISPLAY", desktop_->x_display()},
        {"DBUS_SESSION_BUS_ADDRESS", desktop_->bus_address()},
        {"GDK_BACKEND", backend == ClientBackend::kXWayland ? "x11" : "wayland"}};
    if (!desktop_->x_authority().empty())
      options.environment["XAUTHORITY"] = desktop_->x_authority();
    return options;
  }

  // The primary output in device pixels, as the screenshots count them.
  Rect PrimaryOutput() const { return {0, 0, layout_.width, layout_.height}; }

  DesktopControl& control() { return desktop_->control(); }

  // Waits until every pixel of `area` shows `colour`; the last screenshot
  // stays in `shot`.
  bool WaitForArea(const Rect& area, const Rgb& colour, Screenshot& shot,
                   milliseconds timeout = kStartDeadline) {
    const long all = static_cast<long>(area.width) * area.height;
    return WaitUntil(
        [&] {
          shot = control().Capture();
          return PixelsIn(shot, area, colour) == all;
        },
        timeout, milliseconds(250));
  }

  // How many of the help box's spots show it now, for a box at `box` (in
  // device pixels) of its design size times `scale`.
  int HelpBoxSpotsNow(const Rect& box, double scale = 1) {
    Screenshot shot = control().Capture(box);
    return HelpBoxSpotsShowing(shot, {0, 0, shot.area().width, shot.area().height}, scale);
  }

  // Escape, and the program ends with exit code 0.
  void ExpectEscapeEndsIt() {
    control().TapKey(kKeyEscape);
    std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
    ASSERT_TRUE(status) << "the program still runs";
    EXPECT_EQ(status->ToString(), "exit code 0");
  }

  DesktopLayout layout_;
  std::unique_ptr<DesktopCompositor> desktop_;
};

}  // namespace lumenpane::test
