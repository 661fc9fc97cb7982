#include "system/child_processes.h"

#include <dirent.h>

#include <fstream>
#include <string_view>

namespace {

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string CommandName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::vector<pid_t> ChildrenNamed(const std::string& name) {
  std::vector<pid_t> found;
  // Each thread's children: a child belongs to the thread that started it.
  for (const std::string& thread : Entries("/proc/self/task")) {
    std::ifstream children("/proc/self/task/" + thread + "/children");
    for (pid_t pid = 0; children >> pid;)
      if (CommandName(pid) == name) found.push_back(pid);
  }
  return found;
}
