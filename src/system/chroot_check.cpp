#include "system/chroot_check.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

bool SameFolder(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the mount table lists a mount at "/" (its fifth field);
// `readable` tells whether it could be read at all.
bool ListsRootMount(const std::string& mount_table, bool& readable) {
  std::ifstream table(mount_table);
  readable = table.is_open();
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    if (fields >> id >> parent >> device >> root >> mount_point && mount_point == "/") return true;
  }
  return false;
}

}  // namespace

bool InChroot(const std::string& first_process_root, const std::string& mount_table) {
  struct stat first{}, ours{};
  if (::stat(first_process_root.c_str(), &first) == 0 && ::stat("/", &ours) == 0)
    return !SameFolder(first, ours);
  bool readable = false;
  const bool root_listed = ListsRootMount(mount_table, readable);
  return readable && !root_listed;
}
