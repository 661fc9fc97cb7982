#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "system/sandbox_check.h"
#include "temp_dir.h"
#include "wait.h"

namespace {

using lumenpane::test::kStartDeadline;
using lumenpane::test::ReadFile;
using lumenpane::test::TempDir;
using lumenpane::test::WaitUntil;
using lumenpane::test::WriteFile;

// Fake tools in `dir`: bubblewrap runs `script`, the proxy does nothing.
SandboxTools FakeTools(const TempDir& dir, const std::string& script) {
  SandboxTools tools;
  tools.bwrap = (dir.path() / "bwrap").string();
  tools.dbus_proxy = (dir.path() / "xdg-dbus-proxy").string();
  WriteFile(tools.bwrap, "#!/bin/sh\n" + script);
  WriteFile(tools.dbus_proxy, "#!/bin/sh\n");
  chmod(tools.bwrap.c_str(), 0755);
  chmod(tools.dbus_proxy.c_str(), 0755);
  return tools;
}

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
  SandboxTools tools = FakeTools(dir, std::string("printf '%s' '") + row.says + "' >&2\nexit " +
                                          std::to_string(row.code) + "\n");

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

// The check runs while its caller goes on: the fake bubblewrap waits for a
// file that the test writes only after the run was made, and fails if it
// never comes.
TEST(SandboxCheckRun, RunsWhileTheCallerGoesOn) {
  TempDir dir;
  const std::filesystem::path started = dir.path() / "started", go = dir.path() / "go";
  SandboxTools tools = FakeTools(
      dir, "touch '" + started.string() + "'\nfor i in $(seq 200); do\n  [ -e '" + go.string() +
               "' ] && exit 0\n  sleep 0.05\ndone\necho 'never told to go' >&2\nexit 1\n");
  SandboxCheckRun run(tools);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(started); }, kStartDeadline))
      << "the check did not start";
  WriteFile(go, "");
  EXPECT_TRUE(run.Result().available) << run.Result().reason;
}

TEST(SandboxCheckRun, RunsOnceAndKeepsItsAnswer) {
  TempDir dir;
  const std::filesystem::path runs = dir.path() / "runs";
  SandboxTools tools =
      FakeTools(dir, "echo run >> '" + runs.string() + "'\necho 'bwrap: no' >&2\nexit 1\n");
  SandboxCheckRun run(tools);
  SandboxCheck first = run.Result();
  SandboxCheck second = run.Result();
  EXPECT_FALSE(first.available);
  EXPECT_EQ(first.reason, "bwrap: no");
  EXPECT_EQ(second.available, first.available);
  EXPECT_EQ(second.reason, first.reason);
  EXPECT_EQ(ReadFile(runs), "run\n");
}

// A check whose answer is never read still ends with its run: no child is
// left behind, not even as a zombie.
TEST(SandboxCheckRun, UnreadLeavesNoChildBehind) {
  TempDir dir;
  const std::filesystem::path pid_file = dir.path() / "pid";
  SandboxTools tools = FakeTools(dir, "echo $$ > '" + pid_file.string() + "'\n");
  pid_t pid = 0;
  {
    SandboxCheckRun run(tools);
    ASSERT_TRUE(WaitUntil(
        [&] {
          return std::filesystem::exists(pid_file) &&
                 ReadFile(pid_file).find('\n') != std::string::npos;
        },
        kStartDeadline));
    pid = std::stoi(ReadFile(pid_file));
  }
  errno = 0;
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "the check's child was not reaped";
}

}  // namespace
