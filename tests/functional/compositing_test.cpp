// Where the machine would draw accelerated compositing in software, the
// program turns it off with the engine's own variable before the engine
// starts, so that the engine's processes carry it; a choice of the user's
// own stays as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "pages.h"
#include "process_tree.h"
#include "program_test.h"
#include "system/render_nodes.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 90, 170};
constexpr const char* kDisable = "WEBKIT_DISABLE_COMPOSITING_MODE";

// The value of `name` in the environment `pid` was started with.
std::optional<std::string> StartEnvironmentValue(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string prefix = name + "=";
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    const std::string entry = all.substr(at, end == std::string::npos ? end : end - at);
    if (entry.rfind(prefix, 0) == 0) return entry.substr(prefix.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

struct UserChoice {
  const char* name;
  // The user's own WEBKIT_DISABLE_COMPOSITING_MODE, or none.
  std::optional<std::string> value;
};

class CompositingTest : public ProgramTest, public ::testing::WithParamInterface<UserChoice> {};

TEST_P(CompositingTest, EngineProcessesCarryTheProgramsChoiceOrTheUsers) {
  StartDisplay(1280, 720);
  UsePage(SolidPage(kPageColour));
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment[kDisable] = GetParam().value;
  Launch(options);
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  std::optional<pid_t> network = DescendantNamed(program().pid(), kNetworkProcessName);
  ASSERT_TRUE(network) << "no network process below the program";
  std::optional<std::string> expected = GetParam().value;
  if (!expected && RenderingIsSoftware()) expected = "1";
  EXPECT_EQ(StartEnvironmentValue(*network, kDisable), expected);
}

INSTANTIATE_TEST_SUITE_P(Choices, CompositingTest,
                         ::testing::Values(UserChoice{"None", std::nullopt},
                                           UserChoice{"CompositingAskedFor", "0"}),
                         [](const ::testing::TestParamInfo<UserChoice>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
