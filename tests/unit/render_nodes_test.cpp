#include "system/render_nodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lumenpane::test::TempDir;
using lumenpane::test::WriteFile;

struct Node {
  const char* name;    // in /dev/dri
  const char* driver;  // its kernel driver in sysfs; nullptr: none to read
};

struct MachineCase {
  const char* name;
  std::vector<Node> nodes;
  bool software;
};

void PrintTo(const MachineCase& row, std::ostream* out) {
  *out << row.name;
}

const MachineCase kMachines[] = {
    {"NoRenderNode", {}, true},
    {"OnlyAPrimaryNode", {{"card0", "i915"}}, true},
    {"IntelGpu", {{"card0", "i915"}, {"renderD128", "i915"}}, false},
    {"VirtualGemOnly", {{"renderD128", "vgem"}}, true},
    {"VirtualKmsOnly", {{"card0", "vkms"}, {"renderD128", "vkms"}}, true},
    {"VirtualGemBesideAGpu", {{"renderD128", "vgem"}, {"renderD129", "amdgpu"}}, false},
    {"DriverUnknownCountsAsGpu", {{"renderD128", nullptr}}, false},
};

class RenderMode : public testing::TestWithParam<MachineCase> {};

// A /dev/dri and a /sys/class/drm made of plain files and links, as the
// kernel lays them out.
TEST_P(RenderMode, SoftwareWhenNoRenderNodeHasAGpu) {
  TempDir dir;
  fs::path dev = dir.path() / "dev", sys = dir.path() / "sys";
  fs::create_directories(dev);
  fs::create_directories(sys / "drivers");
  for (const Node& node : GetParam().nodes) {
    WriteFile(dev / node.name, "");
    fs::create_directories(sys / node.name / "device");
    if (node.driver == nullptr) continue;
    fs::create_directories(sys / "drivers" / node.driver);
    fs::create_symlink(sys / "drivers" / node.driver, sys / node.name / "device" / "driver");
  }
  EXPECT_EQ(RenderingIsSoftware(dev.string(), sys.string()), GetParam().software);
}

INSTANTIATE_TEST_SUITE_P(Machines, RenderMode, testing::ValuesIn(kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderModeMissingFolder, NoDeviceFolderMeansSoftware) {
  TempDir dir;
  EXPECT_TRUE(RenderingIsSoftware((dir.path() / "absent").string(), dir.path().string()));
}

}  // namespace
