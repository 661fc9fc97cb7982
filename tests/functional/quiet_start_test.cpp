// An ordinary start on a session without a bus writes nothing on standard
// error but the program's own lines about the machine: none of the engine's
// or the toolkit's warnings (such as the accessibility bus it can't find),
// no blank line.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pages.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{90, 30, 140};

class QuietStartTest : public ProgramTest {};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(QuietStartTest, WithoutASessionBusWritesOnlyTheProgramsOwnLines) {
  StartDisplay(1280, 720);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  // As a user's session has them: the accessibility bridge not turned off.
  options.environment["NO_AT_BRIDGE"] = std::nullopt;
  options.environment["GTK_A11Y"] = std::nullopt;
  options.environment["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  Launch(std::move(options));
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  FocusMainWindow();
  TapKey(x(), XK_Escape);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "Escape did not end the program";
  EXPECT_EQ(status->ToString(), "exit code 0");
  ASSERT_TRUE(WaitUntil([&] { return program().OutputEnded(); }, seconds(5)));

  // Only the lines about the machine (no sandbox here, run as root) may come.
  const std::vector<std::string> allowed = AllProgramMessages();
  EXPECT_EQ(ProgramMessages(), std::vector<std::string>{}) << program().Stderr();
  EXPECT_EQ(Lines(program().Stderr()), allowed) << program().Stderr();
  EXPECT_EQ(program().Stdout(), "");
}

}  // namespace
}  // namespace lumenpane::test
