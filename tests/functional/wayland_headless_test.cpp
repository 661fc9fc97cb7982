// The program on weston's headless backend with its desktop shell, read back
// through weston's own screenshots: the page covers the whole output and
// nothing else shows, at two output sizes. The desktop shell would leave its
// panel in view of a window that did not ask to be full screen. (No key can
// reach a client there: weston 10's headless backend has no seat.) And when
// the compositor ends, the program says so and ends with exit code 2.
//
// weston 14's desktop shell keeps its panel over a full-screen window (its
// own weston-terminal --fullscreen too). There the page must cover all but
// the panel's band at the top, and the window's size tells full screen from
// maximised: the compositor gives a full-screen window the whole output, a
// maximised one the output less the panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pages.h"
#include "program_test.h"
#include "wayland_compositor.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{200, 60, 40};
// The height of weston's panel at most, in pixels.
constexpr int kPanelMost = 64;

// The major version of the weston installed ("weston 14.0.2": 14); 0 when
// it can't be told.
int WestonMajorVersion() {
  TempDir logs;
  ProcessOptions options;
  options.binary = "/usr/bin/weston";
  options.arguments = {"--version"};
  options.working_directory = logs.path();
  options.stdout_file = logs.path() / "out";
  options.stderr_file = logs.path() / "err";
  ChildProcess weston(std::move(options));
  weston.WaitForExit(kExitDeadline);
  WaitUntil([&] { return weston.OutputEnded(); }, seconds(2));
  const std::string said = weston.Stdout();
  const std::size_t at = said.find_first_of("0123456789");
  return at == std::string::npos ? 0 : std::atoi(said.c_str() + at);
}

struct OutputSize {
  int width;
  int height;
};

class HeadlessWestonTest : public ProgramTest, public ::testing::WithParamInterface<OutputSize> {};
class HeadlessWestonGoneTest : public ProgramTest {};

TEST_P(HeadlessWestonTest, CoversTheOutputWithThePage) {
  const int width = GetParam().width, height = GetParam().height;
  WaylandCompositor weston(Compositor::kWestonHeadless, "", width, height);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  options.arguments = {"x"};
  // libwayland's trace of what the compositor tells the window.
  options.environment = {{"WAYLAND_DEBUG", "client"},
                         {"DISPLAY", std::nullopt},
                         {"GDK_BACKEND", std::nullopt},
                         {"XDG_RUNTIME_DIR", weston.runtime_dir().string()},
                         {"WAYLAND_DISPLAY", WaylandCompositor::kSocketName}};
  Launch(std::move(options));

  Screenshot shot({0, 0, 0, 0}, {});
  const long all = static_cast<long>(width) * height;
  const bool panel_stays = WestonMajorVersion() >= 14;
  // The rows from the top that show no page at all, and the page's pixels.
  int band = 0;
  long shown = 0;
  const bool covered = WaitUntil(
      [&] {
        shot = weston.CaptureOutput();
        if (shot.area() != Rect{0, 0, width, height}) return false;
        shown = PixelsOf(shot, kPageColour);
        for (band = 0; band < height && shot.At(width / 2, band) != kPageColour;) ++band;
        return shown == all || (panel_stays && band <= kPanelMost &&
                                shown == static_cast<long>(width) * (height - band));
      },
      kStartDeadline, milliseconds(250));
  EXPECT_TRUE(covered) << "screenshot " << ToString(shot.area()) << ", " << shown << " of " << all
                       << " pixels show the page, none in the top " << band << " rows";
  if (panel_stays) {
    const std::string size = std::to_string(width) + ", " + std::to_string(height);
    EXPECT_NE(program().Stderr().find(".configure(" + size + ", array"), std::string::npos)
        << "the compositor never gave the window the whole output, " << size;
  }
  EXPECT_TRUE(program().Running());
}

// The compositor ends under the program: one line naming its display, and
// exit code 2, as when an X server ends.
TEST_F(HeadlessWestonGoneTest, TheCompositorEndingIsOneLineAndExitCodeTwo) {
  auto weston = std::make_unique<WaylandCompositor>(Compositor::kWestonHeadless, "", 800, 600);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment = {{"DISPLAY", std::nullopt},
                         {"GDK_BACKEND", std::nullopt},
                         {"XDG_RUNTIME_DIR", weston->runtime_dir().string()},
                         {"WAYLAND_DISPLAY", WaylandCompositor::kSocketName}};
  Launch(std::move(options));
  // Most of the output, whether or not weston's panel stays over it.
  const long most = 800L * (600 - kPanelMost);
  ASSERT_TRUE(WaitUntil([&] { return PixelsOf(weston->CaptureOutput(), kPageColour) >= most; },
                        kStartDeadline, milliseconds(250)))
      << "the page never showed";

  weston.reset();
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs without its compositor";
  EXPECT_EQ(status->ToString(), "exit code 2");
  EXPECT_EQ(ProgramMessages(),
            std::vector<std::string>{std::string("lumenpane: The display \"") +
                                     WaylandCompositor::kSocketName +
                                     "\" has gone (its compositor ended or the connection to it "
                                     "broke)"})
      << program().Stderr();
}

INSTANTIATE_TEST_SUITE_P(Outputs, HeadlessWestonTest,
                         ::testing::Values(OutputSize{1920, 1080}, OutputSize{1280, 1024}),
                         [](const ::testing::TestParamInfo<OutputSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace lumenpane::test
