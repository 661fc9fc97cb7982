#include "system/child_processes.h"

#include <fstream>
#include <string_view>

#include "system/files.h"

namespace {

std::string CommandName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The children of `process` ("self" or a process id): each thread's, as a
// child belongs to the thread that started it.
std::vector<pid_t> ChildrenOf(const std::string& process) {
  std::vector<pid_t> found;
  const std::string tasks = "/proc/" + process + "/task";
  for (const std::string& thread : FolderEntries(tasks)) {
    std::ifstream children(tasks + "/" + thread + "/children");
    for (pid_t pid = 0; children >> pid;) found.push_back(pid);
  }
  return found;
}

}  // namespace

std::vector<pid_t> ChildrenNamed(const std::string& name) {
  std::vector<pid_t> found;
  for (pid_t pid : ChildrenOf("self"))
    if (CommandName(pid) == name) found.push_back(pid);
  return found;
}

std::vector<pid_t> Descendants() {
  std::vector<pid_t> found = ChildrenOf("self");
  for (std::size_t i = 0; i < found.size(); ++i)
    for (pid_t child : ChildrenOf(std::to_string(found[i]))) found.push_back(child);
  return found;
}
