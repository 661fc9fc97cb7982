#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // Not in Flatpak's sandbox, nor in a chroot, whatever the machine is.
  tools.flatpak_info = (dir.path() / "no-flatpak-info").string();
  tools.first_process_root = "/";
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

// Where the engine would take the system for a Flatpak sandbox, that is why,
// whatever bubblewrap could do; in a chroot, the chroot is why bubblewrap
// fails.
TEST(SandboxCheck, NamesTheFlatpakFileAndTheChroot) {
  TempDir dir;
  const std::string bwrap_says =
      "bwrap: No permissions to creating new namespace, likely because the kernel does not "
      "allow non-privileged user namespaces";
  SandboxTools tools = FakeTools(dir, "echo '" + bwrap_says + "' >&2\nexit 1\n");
  const std::string in_chroot =
      ::geteuid() == 0 ? "it runs in a chroot: " + bwrap_says
                       : "it runs in a chroot, where the kernel lets no normal user make the "
                         "namespaces bubblewrap needs";
  const std::string flatpak_info = (dir.path() / ".flatpak-info").string();
  const std::string flatpak_reason =
      flatpak_info +
      " exists, so the engine takes this system for a Flatpak sandbox and starts the page's "
      "processes without a sandbox of their own; unless Lumenpane runs inside Flatpak, remove "
      "that file (as root: rm " +
      flatpak_info + ")";
  const std::string other_root = (dir.path() / "other-root").string();
  const std::string no_root_mount = (dir.path() / "mountinfo-without-root").string();
  std::filesystem::create_directory(other_root);
  WriteFile(no_root_mount, "25 1 0:22 / /proc rw,nosuid - proc proc rw\n");
  // A chroot's root bound onto itself: at "/" in its own table, at its
  // folder in the first process's.
  const std::string own_root_mount = (dir.path() / "mountinfo-with-root").string();
  const std::string first_process_mounts = (dir.path() / "first-process-mountinfo").string();
  WriteFile(own_root_mount, "63 28 254:0 /srv/root / rw - ext4 /dev/vda rw\n");
  WriteFile(first_process_mounts,
            "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
            "63 28 254:0 /srv/root /srv/root rw - ext4 /dev/vda rw\n");

  const struct {
    const char* what;
    bool flatpak_file;
    std::string first_process_root, mount_table, first_process_mount_table;
    std::string reason;
  } rows[] = {
      {"bubblewrap fails", false, "/", "", "", bwrap_says},
      {"an empty Flatpak file", true, "/", "", "", flatpak_reason},
      {"the Flatpak file in a chroot", true, other_root, "", "", flatpak_reason},
      {"in a chroot", false, other_root, "", "", in_chroot},
      {"in a chroot, told by the mount table", false, "/nowhere", no_root_mount, "/nowhere",
       in_chroot},
      {"in a chroot of a mount point, told by the first process's mount table", false, "/nowhere",
       own_root_mount, first_process_mounts, in_chroot},
      {"none can be read", false, "/nowhere", "/nowhere", "/nowhere", bwrap_says},
  };
  for (const auto& row : rows) {
    std::filesystem::remove(flatpak_info);
    if (row.flatpak_file) WriteFile(flatpak_info, "");
    tools.flatpak_info = flatpak_info;
    tools.first_process_root = row.first_process_root;
    tools.mount_table = row.mount_table;
    tools.first_process_mount_table = row.first_process_mount_table;
    SandboxCheck check = CheckSandbox(tools);
    EXPECT_FALSE(check.available) << row.what;
    EXPECT_EQ(check.reason, row.reason) << row.what;
  }
}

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
