#include "system/processes.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "system/files.h"

namespace {

std::string ProcFile(pid_t pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

// The process id that a name in /proc stands for; 0 for other names.
pid_t ProcessId(const std::string& name) {
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return 0;
  try {
    return static_cast<pid_t>(std::stol(name));
  } catch (const std::out_of_range&) {
    return 0;
  }
}

// Each process's children, from every process's parent.
std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  for (pid_t pid : AllProcesses())
    if (pid_t parent = ParentOf(pid)) children.emplace(parent, pid);
  return children;
}

}  // namespace

std::vector<pid_t> AllProcesses() {
  std::vector<pid_t> found;
  for (const std::string& name : FolderEntries("/proc"))
    if (pid_t pid = ProcessId(name)) found.push_back(pid);
  std::sort(found.begin(), found.end());
  return found;
}

std::string CommandName(pid_t pid) {
  std::ifstream comm(ProcFile(pid, "comm"));
  std::string name;
  std::getline(comm, name);
  return name;
}

pid_t ParentOf(pid_t pid) {
  // One line. Read through the stream, not its buffer, which raises when the
  // process ends between the opening and the reading (ESRCH).
  std::ifstream stat(ProcFile(pid, "stat"));
  std::string text;
  std::getline(stat, text);
  // The command name, in parentheses, may itself hold blanks and parentheses:
  // the state and the parent come after the last ')'.
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 1));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

bool DescendsFrom(pid_t pid, pid_t ancestor) {
  if (pid <= 0 || ancestor <= 0) return false;
  // The chain ends at the first process (1), or at 0 where one has gone.
  while (pid > 1) {
    pid = ParentOf(pid);
    if (pid == ancestor) return true;
  }
  return false;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> found;
  for (pid_t pid : AllProcesses())
    if (ParentOf(pid) == parent) found.push_back(pid);
  return found;
}

std::vector<pid_t> Descendants(pid_t root) {
  const std::multimap<pid_t, pid_t> children = ChildrenByParent();
  std::vector<pid_t> found;
  auto add_children_of = [&](pid_t parent) {
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
  };
  add_children_of(root);
  for (std::size_t i = 0; i < found.size(); ++i) add_children_of(found[i]);
  return found;
}

std::vector<pid_t> DescendantsNamed(pid_t root, const std::string& name) {
  std::vector<pid_t> found;
  for (pid_t pid : AllProcesses())
    if (CommandName(pid) == name && DescendsFrom(pid, root)) found.push_back(pid);
  return found;
}

std::vector<pid_t> WithName(const std::vector<pid_t>& pids, const std::string& name) {
  std::vector<pid_t> found;
  for (pid_t pid : pids)
    if (CommandName(pid) == name) found.push_back(pid);
  return found;
}

std::uint64_t AnonymousKib(pid_t pid) {
  // A counter the kernel keeps; smaps_rollup gives the same figure but walks
  // every mapping, about 8 ms for a small page's process and more as it grows.
  std::ifstream status(ProcFile(pid, "status"));
  std::string key;
  std::uint64_t kib = 0;
  while (status >> key) {
    if (key == "RssAnon:" && status >> kib) return kib;
    status.ignore(256, '\n');
  }
  return 0;
}

std::uint64_t MachineMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}
