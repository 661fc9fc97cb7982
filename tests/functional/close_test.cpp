// Ending the program: every way a person or the system closes it ends it
// cleanly, and without a display it fails with a message.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "pages.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{60, 150, 90};

enum class CloseBy { kEscapeKey, kDeleteWindow, kSignal };

struct CloseCase {
  const char* name;
  CloseBy how;
  int signal_number;  // for CloseBy::kSignal
};

class CloseTest : public ProgramTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, EndsWithExitCodeZero) {
  StartDisplay(1920, 1080);
  UsePage(SolidPage(kPageColour));
  Launch({"x"});
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  switch (GetParam().how) {
    case CloseBy::kEscapeKey:
      FocusWindow(x(), window->id);
      TapKey(x(), XK_Escape);
      break;
    case CloseBy::kDeleteWindow:
      SendDeleteWindow(x(), window->id);
      break;
    case CloseBy::kSignal:
      program().Signal(GetParam().signal_number);
      break;
  }
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest,
                         ::testing::Values(CloseCase{"EscapeKey", CloseBy::kEscapeKey, 0},
                                           CloseCase{"DeleteWindow", CloseBy::kDeleteWindow, 0},
                                           CloseCase{"Sigterm", CloseBy::kSignal, SIGTERM},
                                           CloseCase{"Sigint", CloseBy::kSignal, SIGINT},
                                           CloseCase{"Sighup", CloseBy::kSignal, SIGHUP}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                           return std::string(info.param.name);
                         });

// A display number that no server has now: none of its socket or lock exists.
std::string AbsentDisplay() {
  for (int number = 900;; ++number) {
    std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
        !std::filesystem::exists("/tmp/.X" + n + "-lock"))
      return ":" + n;
  }
}

struct NoDisplayCase {
  const char* name;
  bool set_display;  // to a display without a server; else DISPLAY is unset
  // The reason when DISPLAY is unset; else it names the display.
  const char* unset_reason;
};

class NoDisplayTest : public ProgramTest, public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(NoDisplayTest, FailsWithExitCodeOneAndOneLineOnStandardError) {
  std::optional<std::string> display;
  if (GetParam().set_display) display = AbsentDisplay();
  LaunchOptions options;
  options.environment["DISPLAY"] = display;
  options.environment["WAYLAND_DISPLAY"] = std::nullopt;
  options.environment["GDK_BACKEND"] = std::nullopt;
  Launch(std::move(options));
  ExpectFailedStart(display ? "Cannot open display \"" + *display + "\""
                            : std::string(GetParam().unset_reason));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplayTest,
    ::testing::Values(NoDisplayCase{"Unset", false,
                                    "Cannot open a display: neither DISPLAY nor "
                                    "WAYLAND_DISPLAY is set"},
                      NoDisplayCase{"WithoutServer", true, ""}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace lumenpane::test
