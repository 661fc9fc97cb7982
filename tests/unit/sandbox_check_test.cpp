#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/sandbox_check.h"
#include "temp_dir.h"

namespace {

using lumenpane::test::TempDir;
using lumenpane::test::WriteFile;

// Stands in for bubblewrap: a script that says `says` on standard error and
// exits with `code`.
struct FakeToolCase {
  const char* name;
  const char* says;
  int code;
  bool available;
  std::string reason;  // "%s" stands for the fake bubblewrap's path
};

void PrintTo(const FakeToolCase& row, std::ostream* out) {
  *out << row.name;
}

const FakeToolCase kFakeToolCases[] = {
    {"MakesItsNamespaces", "", 0, true, ""},
    {"CantMakeThemAndSaysWhy",
     "bwrap: No permissions to creating new namespace, likely because the kernel does not "
     "allow non-privileged user namespaces\nsecond line\n",
     1, false,
     "bwrap: No permissions to creating new namespace, likely because the kernel does not "
     "allow non-privileged user namespaces"},
    {"FailsWithoutAWord", "", 1, false, "%s failed"},
};

class SandboxCheckWithFakeTool : public testing::TestWithParam<FakeToolCase> {};

TEST_P(SandboxCheckWithFakeTool, TellsWhetherAndWhyNot) {
  TempDir dir;
  const FakeToolCase& row = GetParam();
  SandboxTools tools;
  tools.bwrap = (dir.path() / "bwrap").string();
  tools.dbus_proxy = (dir.path() / "xdg-dbus-proxy").string();
  WriteFile(tools.bwrap, std::string("#!/bin/sh\nprintf '%s' '") + row.says + "' >&2\nexit " +
                             std::to_string(row.code) + "\n");
  WriteFile(tools.dbus_proxy, "#!/bin/sh\n");
  chmod(tools.bwrap.c_str(), 0755);
  chmod(tools.dbus_proxy.c_str(), 0755);

  SandboxCheck check = CheckSandbox(tools);
  std::string reason = row.reason;
  if (std::size_t at = reason.find("%s"); at != std::string::npos)
    reason.replace(at, 2, tools.bwrap);
  EXPECT_EQ(check.available, row.available);
  EXPECT_EQ(check.reason, reason);
}

INSTANTIATE_TEST_SUITE_P(Tools, SandboxCheckWithFakeTool, testing::ValuesIn(kFakeToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SandboxCheck, MissingToolsAreNamed) {
  TempDir dir;
  SandboxTools no_bwrap;
  no_bwrap.bwrap = (dir.path() / "bwrap").string();
  EXPECT_EQ(CheckSandbox(no_bwrap).reason, no_bwrap.bwrap + " is missing");
  EXPECT_FALSE(CheckSandbox(no_bwrap).available);

  SandboxTools no_proxy;
  no_proxy.bwrap = "/bin/true";
  no_proxy.dbus_proxy = (dir.path() / "xdg-dbus-proxy").string();
  EXPECT_EQ(CheckSandbox(no_proxy).reason, no_proxy.dbus_proxy + " is missing");
  EXPECT_FALSE(CheckSandbox(no_proxy).available);
}

}  // namespace
