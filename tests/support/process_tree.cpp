/*
 * Answers questions about a process and the ones below it from the text files and links under
 * /proc. A search by name pairs each id with the process's start time, and the later checks read
 * state and start time again, so a reused id doesn't pass for the old process. Nothing is cached:
 * each call reads /proc anew, and a process that has gone gives an empty or zero answer instead of
 * an error.
 */
#include "process_tree.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace lumenpane::test {

namespace fs = std::filesystem;

namespace {

// The state (R, S, Z ...) and start time of `pid`; nullopt when it is gone.
std::optional<std::pair<char, unsigned long long>> StateAndStart(pid_t pid) {
  // When the process is gone the open fails, the line stays empty, and the search for ')' ends in
  // nullopt.
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // After the command name, which may itself hold blanks and parentheses.
  std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(end + 1));
  char state = '?';
  std::string skipped;
  unsigned long long start = 0;
  rest >> state;
  // The start time is field 22; the state was field 3.
  for (int field = 4; field < 22; ++field) rest >> skipped;
  // The loop dropped fields 4 to 21, so this reads field 22; a line that was too short has already
  // failed the stream.
  rest >> start;
  if (!rest) return std::nullopt;
  return std::make_pair(state, start);
}

// utime, stime, cutime and cstime of `pid` (fields 14 to 17 of its stat) in
// clock ticks; 0 when it is gone.
unsigned long long ProcessorTicks(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream rest(stat.substr(end + 1));
  std::string skipped;
  // Drops fields 3 to 13, eleven words, so that the next read is utime.
  for (int field = 3; field < 14; ++field) rest >> skipped;
  unsigned long long ticks = 0, sum = 0;
  // A failed read ends the loop with the stream failed, and the partial sum is then given up for
  // 0.
  for (int field = 14; field <= 17 && rest >> ticks; ++field) sum += ticks;
  return rest ? sum : 0;
}

fs::path LinkTarget(const fs::path& link) {
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  return error ? fs::path() : target;
}

}  // namespace

std::optional<pid_t> DescendantNamed(pid_t root, const std::string& name) {
  const std::vector<pid_t> found = DescendantsNamed(root, name);
  if (found.empty()) return std::nullopt;
  return found.front();
}

double ProcessorSecondsOfTree(pid_t root) {
  unsigned long long ticks = ProcessorTicks(root);
  for (pid_t pid : Descendants(root)) ticks += ProcessorTicks(pid);
  // With 100 ticks a second, 250 ticks give 2.5; the casts keep the fraction.
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::vector<ProcessRef> RunningDescendantsNamed(pid_t root, const std::string& name) {
  std::vector<ProcessRef> found;
  for (pid_t pid : DescendantsNamed(root, name)) {
    const auto state = StateAndStart(pid);
    // The process may have ended since it was listed, so a missing state is skipped like a zombie.
    if (state && state->first != 'Z') found.push_back({pid, state->second});
  }
  return found;
}

std::vector<ProcessRef> RunningPageProcesses(pid_t root) {
  std::vector<ProcessRef> found;
  for (const char* name : {kWebProcessName, kNetworkProcessName})
    for (const ProcessRef& process : RunningDescendantsNamed(root, name)) found.push_back(process);
  return found;
}

bool StillRuns(const ProcessRef& process) {
  const auto state = StateAndStart(process.pid);
  return state && state->first != 'Z' && state->second == process.start;
}

std::string StillRunning(const std::vector<ProcessRef>& processes) {
  std::string pids;
  for (const ProcessRef& process : processes)
    if (StillRuns(process)) pids += " " + std::to_string(process.pid);
  // For 12 and 40 this is " 12 40"; WaitUntilAllEnd takes the empty string to mean that all have
  // ended.
  return pids;
}

bool WaitUntilAllEnd(const std::vector<ProcessRef>& processes, milliseconds timeout) {
  return WaitUntil([&] { return StillRunning(processes).empty(); }, timeout);
}

std::string StatusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = field + ":";
  for (std::string line; std::getline(status, line);) {
    // The colon in the prefix keeps "Seccomp" from matching a line that begins "Seccomp_filters:".
    if (line.rfind(prefix, 0) != 0) continue;
    std::size_t start = line.find_first_not_of(" \t", prefix.size());
    return start == std::string::npos ? "" : line.substr(start);
  }
  return {};
}

std::vector<ProcessInfo> ProcessesIn(const fs::path& dir) {
  std::vector<ProcessInfo> found;
  for (pid_t pid : AllProcesses()) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    if (LinkTarget(proc / "cwd") != dir) continue;
    found.push_back({pid, LinkTarget(proc / "exe")});
  }
  return found;
}

}  // namespace lumenpane::test
