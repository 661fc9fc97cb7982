// The program on weston's headless backend with its desktop shell, read back
// through weston's own screenshots: the page covers the whole output and
// nothing else shows, at two output sizes. The desktop shell would leave its
// panel in view of a window that did not ask to be full screen. (No key can
// reach a client there: weston 10's headless backend has no seat.)
#include <gtest/gtest.h>

#include <string>

#include "pages.h"
#include "program_test.h"
#include "wayland_compositor.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{200, 60, 40};

struct OutputSize {
  int width;
  int height;
};

class HeadlessWestonTest : public ProgramTest, public ::testing::WithParamInterface<OutputSize> {};

TEST_P(HeadlessWestonTest, CoversTheOutputWithThePage) {
  const int width = GetParam().width, height = GetParam().height;
  WaylandCompositor weston(Compositor::kWestonHeadless, "", width, height);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment = {{"DISPLAY", std::nullopt},
                         {"GDK_BACKEND", std::nullopt},
                         {"XDG_RUNTIME_DIR", weston.runtime_dir().string()},
                         {"WAYLAND_DISPLAY", WaylandCompositor::kSocketName}};
  Launch(std::move(options));

  Screenshot shot({0, 0, 0, 0}, {});
  const long all = static_cast<long>(width) * height;
  const bool covered = WaitUntil(
      [&] {
        shot = weston.CaptureOutput();
        return shot.area() == Rect{0, 0, width, height} && PixelsOf(shot, kPageColour) == all;
      },
      kStartDeadline, milliseconds(250));
  EXPECT_TRUE(covered) << "screenshot " << ToString(shot.area()) << ", "
                       << PixelsOf(shot, kPageColour) << " of " << all << " pixels show the page";
  EXPECT_TRUE(program().Running());
}

INSTANTIATE_TEST_SUITE_P(Outputs, HeadlessWestonTest,
                         ::testing::Values(OutputSize{1920, 1080}, OutputSize{1280, 1024}),
                         [](const ::testing::TestParamInfo<OutputSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace lumenpane::test
