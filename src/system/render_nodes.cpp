#include "system/render_nodes.h"

#include <dirent.h>
#include <unistd.h>

#include <string_view>

namespace {

// Kernel drivers whose render nodes have no GPU behind them.
constexpr std::string_view kSoftwareRenderDrivers[] = {"vgem", "vkms"};

// The name of the kernel driver that `node` (say renderD128) belongs to, or
// "" when it can't be read.
std::string DriverOf(const std::string& sys_dir, const char* node) {
  char target[512];
  std::string link = sys_dir + "/" + node + "/device/driver";
  ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  std::string_view path(target, static_cast<std::size_t>(length));
  return std::string(path.substr(path.rfind('/') + 1));
}

bool IsSoftwareDriver(std::string_view driver) {
  for (std::string_view software : kSoftwareRenderDrivers)
    if (driver == software) return true;
  return false;
}

}  // namespace

bool RenderingIsSoftware(const std::string& dev_dir, const std::string& sys_dir) {
  DIR* nodes = opendir(dev_dir.c_str());
  if (nodes == nullptr) return true;
  bool gpu = false;
  while (dirent* entry = readdir(nodes)) {
    if (std::string_view(entry->d_name).starts_with("renderD") &&
        !IsSoftwareDriver(DriverOf(sys_dir, entry->d_name))) {
      gpu = true;
      break;
    }
  }
  closedir(nodes);
  return !gpu;
}
