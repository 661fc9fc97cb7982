// Telling a chroot, on folders and mount tables in a temporary folder.
#include "system/chroot_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

using lumenpane::test::TempDir;
using lumenpane::test::WriteFile;

TEST(InChroot, WhenTheFirstProcessHasAnotherRootOrNothingIsMountedAtTheRoot) {
  TempDir dir;
  const std::string other_root = (dir.path() / "root").string();
  std::filesystem::create_directory(other_root);
  const std::string with_root = (dir.path() / "with-root").string();
  const std::string without_root = (dir.path() / "without-root").string();
  WriteFile(with_root,
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "25 22 0:22 / /proc rw,nosuid shared:12 - proc proc rw\n");
  WriteFile(without_root,
            "25 22 0:22 / /proc rw,nosuid shared:12 - proc proc rw\n"
            "26 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw\n");
  const std::string empty = (dir.path() / "empty").string();
  WriteFile(empty, "");
  const std::string missing = (dir.path() / "missing").string();

  const struct {
    const char* what;
    std::string first_process_root, mount_table;
    bool in_chroot;
  } rows[] = {
      {"the same root", "/", without_root, false},
      {"another root", other_root, with_root, true},
      {"the root can't be looked at, the table lists one", missing, with_root, false},
      {"the root can't be looked at, the table lists none", missing, without_root, true},
      {"an empty table", missing, empty, true},
      {"neither can be read", missing, missing, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(InChroot(row.first_process_root, row.mount_table), row.in_chroot) << row.what;
}

}  // namespace
