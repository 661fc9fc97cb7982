#include "process_tree.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace lumenpane::test {

namespace {

std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The parent of `pid`, from /proc/PID/stat: the second number after the
// command name, which may itself hold blanks and parentheses.
pid_t ParentOf(const std::string& stat) {
  std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream rest(stat.substr(end + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// The state (R, S, Z ...) and start time of `pid`; nullopt when it is gone.
std::optional<std::pair<char, unsigned long long>> StateAndStart(pid_t pid) {
  const std::string stat = ReadLine("/proc/" + std::to_string(pid) + "/stat");
  std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(end + 1));
  char state = '?';
  std::string skipped;
  unsigned long long start = 0;
  rest >> state;
  // The start time is field 22; the state was field 3.
  for (int field = 4; field < 22; ++field) rest >> skipped;
  rest >> start;
  if (!rest) return std::nullopt;
  return std::make_pair(state, start);
}

}  // namespace

std::vector<pid_t> Descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t parent = ParentOf(ReadLine(entry.path() / "stat"));
    children.emplace(parent, static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    pid_t pid = pending.back();
    pending.pop_back();
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

std::optional<pid_t> DescendantNamed(pid_t root, const std::string& name) {
  for (pid_t pid : Descendants(root))
    if (ReadLine("/proc/" + std::to_string(pid) + "/comm") == name) return pid;
  return std::nullopt;
}

std::vector<ProcessRef> RunningDescendantsNamed(pid_t root, const std::string& name) {
  std::vector<ProcessRef> found;
  for (pid_t pid : Descendants(root)) {
    if (ReadLine("/proc/" + std::to_string(pid) + "/comm") != name) continue;
    const auto state = StateAndStart(pid);
    if (state && state->first != 'Z') found.push_back({pid, state->second});
  }
  return found;
}

bool StillRuns(const ProcessRef& process) {
  const auto state = StateAndStart(process.pid);
  return state && state->first != 'Z' && state->second == process.start;
}

std::string StatusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = field + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::size_t start = line.find_first_not_of(" \t", prefix.size());
    return start == std::string::npos ? "" : line.substr(start);
  }
  return {};
}

}  // namespace lumenpane::test
