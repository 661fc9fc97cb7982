// The screen kept on through what each desktop listens to, natively on
// Wayland and through Xwayland, and the hold gone when the program ends:
//
// - KDE Plasma: its screen locker's org.freedesktop.ScreenSaver, which KWin
//   serves itself; the program's calls and KWin's own answers are watched on
//   the bus.
// - GNOME: its session manager's Inhibit (for idleness, flag 8, with the
//   window's X id under Xwayland). gnome-session is no part of a headless
//   GNOME Shell, so its service stands in on the desktop's own bus. (Mutter
//   43 offers no Wayland idle-inhibit protocol; `wayland-info` lists none.)
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bus_monitor.h"
#include "fake_session_bus.h"
#include "on_desktop.h"
#include "pages.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{90, 40, 160};
const std::string kReason = "'Showing a page on an unattended screen'";

class DesktopScreenOnTest : public OnDesktopTest,
                            public ::testing::WithParamInterface<DesktopCase> {
 protected:
  void SetUp() override { StartDesktop(GetParam().desktop); }

  // Starts the program and waits until it covers the output.
  void LaunchAndWaitForThePage() {
    UsePage(SolidPage(kPageColour));
    Launch(OnDesktop(GetParam().backend));
    Screenshot shot({0, 0, 0, 0}, {});
    ASSERT_TRUE(WaitForArea(PrimaryOutput(), kPageColour, shot)) << "the page never covered it";
  }
};

std::string CaseName(const ::testing::TestParamInfo<DesktopCase>& info) {
  return DesktopCaseName(info.param);
}

// The calls among `calls` whose text begins with `method` and a bracket.
std::vector<std::string> CallsOf(const std::vector<std::string>& calls, const std::string& method) {
  std::vector<std::string> found;
  for (const std::string& call : calls)
    if (call.rfind(method + "(", 0) == 0) found.push_back(call);
  return found;
}

TEST_P(DesktopScreenOnTest, TheDesktopHoldsTheScreenOnUntilTheProgramEnds) {
  if (GetParam().desktop == Desktop::kKWin) {
    BusMonitor bus(desktop_->bus_address(), "org.freedesktop.ScreenSaver");
    ASSERT_NO_FATAL_FAILURE(LaunchAndWaitForThePage());
    const std::regex granted("Inhibit\\('" + kAppId + "', " + kReason +
                             "\\) -> \\(uint32 (\\d+),\\)");
    std::smatch cookie;
    std::string inhibit;
    EXPECT_TRUE(WaitUntil(
        [&] {
          std::vector<std::string> asked = CallsOf(bus.Calls(), "Inhibit");
          if (asked.size() != 1) return false;
          inhibit = asked[0];
          return std::regex_match(inhibit, cookie, granted);
        },
        kStartDeadline))
        << "KWin did not grant the hold: " << inhibit;
    ASSERT_NO_FATAL_FAILURE(ExpectEscapeEndsIt());
    // Sent without asking for an answer, as the program ends.
    const std::string release = "UnInhibit(" + cookie[1].str() + ",) -> none";
    EXPECT_TRUE(WaitUntil(
        [&] { return CallsOf(bus.Calls(), "UnInhibit") == std::vector<std::string>{release}; },
        kExitDeadline))
        << "not released with its cookie; calls: " << ::testing::PrintToString(bus.Calls());
    return;
  }
  FakeSessionBus manager(desktop_->bus_address(), IdleService::kGnomeSessionManager);
  ASSERT_NO_FATAL_FAILURE(LaunchAndWaitForThePage());
  // An X11 window names itself by its id; a Wayland one has none to give.
  const std::regex asked("Inhibit\\('" + kAppId + "', " +
                         (GetParam().backend == ClientBackend::kXWayland ? "[1-9]\\d*" : "0") +
                         ", " + kReason + ", 8\\)");
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::vector<std::string> calls = CallsOf(manager.Calls(), "Inhibit");
        return calls.size() == 1 && std::regex_match(calls[0], asked);
      },
      kStartDeadline))
      << ::testing::PrintToString(manager.Calls());
  ASSERT_NO_FATAL_FAILURE(ExpectEscapeEndsIt());
  EXPECT_TRUE(WaitUntil(
      [&] {
        return CallsOf(manager.Calls(), "Uninhibit") == std::vector<std::string>{"Uninhibit(7,)"};
      },
      kExitDeadline))
      << ::testing::PrintToString(manager.Calls());
}

const DesktopCase kCases[] = {
    {Desktop::kGnomeShell, ClientBackend::kWayland},
    {Desktop::kGnomeShell, ClientBackend::kXWayland},
    {Desktop::kKWin, ClientBackend::kWayland},
    {Desktop::kKWin, ClientBackend::kXWayland},
};

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopScreenOnTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace lumenpane::test
