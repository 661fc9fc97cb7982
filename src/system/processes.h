// The processes on the machine as /proc shows them, to find those that a
// library started and gives no handle on: a process's children and
// descendants, found by each process's parent in /proc/PID/stat (the
// threads' /proc/PID/task/TID/children lists, proc(5) says, are reliable only
// while the children are stopped), their command names and anonymous memory,
// and the machine's memory. A process may end at any time: what is read of
// one that has gone is empty or 0.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The command names of the web engine's page and network processes as
// /proc/PID/comm holds them: cut to 15 characters.
inline constexpr const char* kWebProcessName = "WebKitWebProces";
inline constexpr const char* kNetworkProcessName = "WebKitNetworkPr";

// Every process that /proc shows now, by process id.
std::vector<pid_t> AllProcesses();

// The command name of `pid` (/proc/PID/comm, at most 15 characters); empty
// when the process has gone.
std::string CommandName(pid_t pid);

// The parent of `pid`; 0 when the process has gone.
pid_t ParentOf(pid_t pid);

// Whether `ancestor` is the parent of `pid`, its parent's parent, and so on.
bool DescendsFrom(pid_t pid, pid_t ancestor);

// The children of `parent` that run now.
std::vector<pid_t> ChildrenOf(pid_t parent);

// Every process below `root` now: its children, theirs, and so on, each
// parent before its children.
std::vector<pid_t> Descendants(pid_t root);

// Every process below `root` now whose command name is `name`, by process
// id. Only the parents of those so named are read: cheaper than Descendants
// where few are.
std::vector<pid_t> DescendantsNamed(pid_t root, const std::string& name);

// Those of `pids` whose command name is `name`, in the same order.
std::vector<pid_t> WithName(const std::vector<pid_t>& pids, const std::string& name);

// The resident anonymous memory of `pid` in KiB: what the kernel counts as
// RssAnon in /proc/PID/status, and the web engine itself measures. 0 when the
// process has gone.
std::uint64_t AnonymousKib(pid_t pid);

// The machine's physical memory in bytes; 0 when it can't be known.
std::uint64_t MachineMemoryBytes();
