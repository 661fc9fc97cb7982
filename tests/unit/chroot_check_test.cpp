// Telling a chroot, on folders and mount tables in a temporary folder, and
// on this machine's own.
#include "system/chroot_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

using lumenpane::test::TempDir;
using lumenpane::test::WriteFile;

TEST(InChroot, WhenTheFirstProcessHasAnotherRootOrTheMountTablesSaySo) {
  TempDir dir;
  const std::string other_root = (dir.path() / "root").string();
  std::filesystem::create_directory(other_root);
  const auto table = [&](const char* name, const char* text) {
    const std::string path = (dir.path() / name).string();
    WriteFile(path, text);
    return path;
  };
  const std::string real_root = table("real-root",
                                      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                      "25 22 0:22 / /proc rw,nosuid shared:12 - proc proc rw\n");
  const std::string plain_folder =
      table("plain-folder",
            "25 22 0:22 / /proc rw,nosuid shared:12 - proc proc rw\n"
            "26 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw\n");
  // A root bound onto itself, as its own table and the first process's see it.
  const std::string mount_point = table("mount-point",
                                        "63 22 8:1 /srv/root / rw,relatime - ext4 /dev/sda1 rw\n"
                                        "64 63 0:68 / /proc rw,relatime - proc proc rw\n");
  const std::string first_sees_mount_point =
      table("first-sees-mount-point",
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "63 22 8:1 /srv/root /srv/root rw,relatime - ext4 /dev/sda1 rw\n"
            "64 63 0:68 / /srv/root/proc rw,relatime - proc proc rw\n");
  // Another mount over the real root: the last one listed at "/" is the root.
  const std::string stacked = table("stacked",
                                    "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                    "70 22 0:40 / / rw - tmpfs tmpfs rw\n");
  const std::string first_sees_stacked = table("first-sees-stacked",
                                               "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                               "70 22 0:40 / / rw - tmpfs tmpfs rw\n");
  const std::string empty = table("empty", "");
  const std::string missing = (dir.path() / "missing").string();

  const struct {
    const char* what;
    std::string first_process_root, mount_table, first_process_mount_table;
    bool in_chroot;
  } rows[] = {
      {"the same root", "/", plain_folder, plain_folder, false},
      {"another root", other_root, real_root, real_root, true},
      {"the root can't be looked at, both tables list it at /", missing, real_root, real_root,
       false},
      {"the root can't be looked at, the first process's table can't be read", missing, real_root,
       missing, false},
      {"a plain folder: its table lists nothing at /", missing, plain_folder, missing, true},
      {"an empty table", missing, empty, missing, true},
      {"a mount point the first process sees elsewhere", missing, mount_point,
       first_sees_mount_point, true},
      {"a mount point the first process does not list (another namespace)", missing, mount_point,
       real_root, false},
      {"mounts stacked at /, the first process sees the top one at /", missing, stacked,
       first_sees_stacked, false},
      {"none can be read", missing, missing, missing, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(InChroot(row.first_process_root, row.mount_table, row.first_process_mount_table),
              row.in_chroot)
        << row.what;
}

// Where the first process's root can be looked at (as root), this machine's
// mount tables give the same answer as it: in a chroot (a fresh-check run)
// and outside one.
TEST(InChroot, ThisMachinesMountTablesAgreeWithTheFirstProcessesRoot) {
  struct stat first{};
  if (::stat("/proc/1/root", &first) != 0)
    GTEST_SKIP() << "the first process's root can't be looked at here (it takes root, with the "
                    "right to trace that process)";
  EXPECT_EQ(InChroot("/nowhere"), InChroot());
}

}  // namespace
