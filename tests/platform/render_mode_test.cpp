#include "platform/web/render_mode.h"

#include <gtest/gtest.h>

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

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Compositing goes off only where it would be drawn in software, and only
// when the user has not chosen with WebKit's own variables (whatever their
// value, the empty one included); it goes off through the engine's variable,
// which the web processes inherit.
TEST(ApplyRenderMode, TurnsCompositingOffInSoftwareUnlessTheUserChose) {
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
    EXPECT_EQ(ApplyRenderMode(machine.dev.string(), machine.sys.string()), row.turned_off)
        << row.name;
    EXPECT_EQ(Variable(kDisable), row.turned_off ? std::optional<std::string>("1") : row.disable)
        << row.name;
    EXPECT_EQ(Variable(kForce), row.force) << row.name;
  }
}

}  // namespace
