/*
 * Walks /proc and picks the processes by the target of their "cwd" link; a link that can't be read
 * counts as an empty path.
 */
#include "processes.h"

#include <system_error>

namespace lumenpane::test {

namespace fs = std::filesystem;

namespace {

fs::path LinkTarget(const fs::path& link) {
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  return error ? fs::path() : target;
}

}  // namespace

std::vector<ProcessInfo> ProcessesIn(const fs::path& dir) {
  std::vector<ProcessInfo> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    // /proc also holds entries such as "meminfo"; just the all-digit names are process ids, which
    // also keeps stol from failing on a word.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (LinkTarget(entry.path() / "cwd") != dir) continue;
    found.push_back({static_cast<pid_t>(std::stol(name)), LinkTarget(entry.path() / "exe")});
  }
  return found;
}

}  // namespace lumenpane::test
