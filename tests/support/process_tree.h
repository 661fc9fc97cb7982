// The processes a program started, as /proc shows them: to find the engine's
// web content process and read what the kernel says about it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace lumenpane::test {

// Every living process below `root` (children, their children, ...).
std::vector<pid_t> Descendants(pid_t root);

// The first process below `root` whose command name (/proc/PID/comm, at most
// 15 characters) is `name`.
std::optional<pid_t> DescendantNamed(pid_t root, const std::string& name);

// A process as /proc shows it; `start` (its start time) tells it from a
// later process that got the same id.
struct ProcessRef {
  pid_t pid = 0;
  unsigned long long start = 0;
};

// Every process below `root` named `name` that runs (is no zombie) now.
std::vector<ProcessRef> RunningDescendantsNamed(pid_t root, const std::string& name);

// `process` still runs: it exists, is the same process, and is no zombie.
bool StillRuns(const ProcessRef& process);

// The value of a field of /proc/PID/status ("NSpid", "Seccomp"), with the
// blanks after the colon dropped; empty when there is none.
std::string StatusField(pid_t pid, const std::string& field);

}  // namespace lumenpane::test
