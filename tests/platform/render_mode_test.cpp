#include "platform/web/render_mode.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lumenpane::test::TempDir;
using lumenpane::test::WriteFile;

constexpr const char* kDisable = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr const char* kForce = "WEBKIT_FORCE_COMPOSITING_MODE";

// Sets an environment variable (or unsets it, for nullopt) while it lives.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A machine's /dev/dri and /sys/class/drm: with a GPU's render node, or none.
struct Machine {
  TempDir dir;
  fs::path dev = dir.path() / "dev", sys = dir.path() / "sys";

  explicit Machine(bool gpu) {
    fs::create_directories(dev);
    fs::create_directories(sys / "drivers" / "i915");
    if (!gpu) return;
    WriteFile(dev / "renderD128", "");
    fs::create_directories(sys / "renderD128" / "device");
    fs::create_symlink(sys / "drivers" / "i915", sys / "renderD128" / "device" / "driver");
  }
};

WebKitHardwareAccelerationPolicy PolicyAfterApply(const Machine& machine) {
  WebKitSettings* settings = webkit_settings_new();
  ApplyRenderMode(settings, machine.dev.string(), machine.sys.string());
  WebKitHardwareAccelerationPolicy policy =
      webkit_settings_get_hardware_acceleration_policy(settings);
  g_object_unref(settings);
  return policy;
}

// Compositing goes off only where it would be drawn in software, and only
// when the user has not chosen with WebKit's own variables (whatever their
// value, the empty one included).
TEST(ApplyRenderMode, TurnsCompositingOffInSoftwareUnlessTheUserChose) {
  WebKitSettings* fresh = webkit_settings_new();
  const WebKitHardwareAccelerationPolicy engine_default =
      webkit_settings_get_hardware_acceleration_policy(fresh);
  g_object_unref(fresh);
  ASSERT_NE(engine_default, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  const struct {
    const char* name;
    bool gpu;
    std::optional<std::string> disable, force;
    bool turned_off;
  } rows[] = {
      {"software, no choice", false, std::nullopt, std::nullopt, true},
      {"GPU, no choice", true, std::nullopt, std::nullopt, false},
      {"software, compositing disabled by the user", false, "1", std::nullopt, false},
      {"software, compositing forced by the user", false, std::nullopt, "1", false},
      {"software, forced with an empty value", false, std::nullopt, "", false},
      {"software, disable set to 0", false, "0", std::nullopt, false},
  };
  for (const auto& row : rows) {
    EnvironmentVariable disable(kDisable, row.disable), force(kForce, row.force);
    Machine machine(row.gpu);
    EXPECT_EQ(PolicyAfterApply(machine),
              row.turned_off ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : engine_default)
        << row.name;
  }
}

}  // namespace
