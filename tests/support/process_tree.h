// The processes a program started, as /proc shows them (system/processes.h
// reads /proc): to find the engine's processes below the program, read what
// the kernel says about them, wait for them to end, and find a program that
// another one started.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "system/processes.h"
#include "wait.h"

namespace lumenpane::test {

// The first process below `root` whose command name (/proc/PID/comm, at most
// 15 characters: kWebProcessName, kNetworkProcessName) is `name`.
std::optional<pid_t> DescendantNamed(pid_t root, const std::string& name);

// A process as /proc shows it; `start` (its start time) tells it from a
// later process that got the same id.
struct ProcessRef {
  pid_t pid = 0;
  unsigned long long start = 0;
};

// Every process below `root` named `name` that runs (is no zombie) now.
std::vector<ProcessRef> RunningDescendantsNamed(pid_t root, const std::string& name);

// The engine's page and network processes below `root` that run now.
std::vector<ProcessRef> RunningPageProcesses(pid_t root);

// `process` still runs: it exists, is the same process, and is no zombie.
bool StillRuns(const ProcessRef& process);

// The ids of those of `processes` that still run, each after a blank.
std::string StillRunning(const std::vector<ProcessRef>& processes);

// Waits until none of `processes` runs any more; false when one still runs
// after `timeout`.
bool WaitUntilAllEnd(const std::vector<ProcessRef>& processes, milliseconds timeout);

// The value of a field of /proc/PID/status ("NSpid", "Seccomp"), with the
// blanks after the colon dropped; empty when there is none.
std::string StatusField(pid_t pid, const std::string& field);

struct ProcessInfo {
  pid_t pid;
  std::filesystem::path executable;
  std::string ToString() const { return std::to_string(pid) + " " + executable.string(); }
};

// The processor time, user and system, in seconds, that `root` and every
// process below it have used so far (with the children each has waited for);
// 0 for a process that is gone. A wait on work that a busy machine makes many
// times as long (a page of megabytes of script) is bounded by this, not by
// the time on the clock.
double ProcessorSecondsOfTree(pid_t root);

// The processes whose current directory is `dir` (those that can be read).
std::vector<ProcessInfo> ProcessesIn(const std::filesystem::path& dir);

}  // namespace lumenpane::test
