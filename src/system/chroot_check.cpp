#include "system/chroot_check.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace {

bool SameFolder(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// One line of a mount table: the mount's id and where it is mounted.
struct Mount {
  std::string id, mount_point;
};

// Calls `each` with every line of the table; false when it can't be read.
template <class Each>
bool ForEachMount(const std::string& mount_table, Each&& each) {
  std::ifstream table(mount_table);
  if (!table.is_open()) return false;
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    if (fields >> id >> parent >> device >> root >> mount_point) each(Mount{id, mount_point});
  }
  return true;
}

}  // namespace

bool InChroot(const std::string& first_process_root, const std::string& mount_table,
              const std::string& first_process_mount_table) {
  struct stat first{}, ours{};
  if (::stat(first_process_root.c_str(), &first) == 0 && ::stat("/", &ours) == 0)
    return !SameFolder(first, ours);
  // The last mount listed at "/" is the one on top, the root.
  std::optional<std::string> root_mount;
  if (!ForEachMount(mount_table, [&](const Mount& mount) {
        if (mount.mount_point == "/") root_mount = mount.id;
      }))
    return false;
  if (!root_mount) return true;
  // Mount ids are unique on the machine, so the first process lists this
  // one only when it shares the mount namespace.
  std::optional<std::string> there;
  ForEachMount(first_process_mount_table, [&](const Mount& mount) {
    if (mount.id == *root_mount) there = mount.mount_point;
  });
  return there && *there != "/";
}
