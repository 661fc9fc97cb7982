// The program's own child processes, as /proc shows them: to find one that
// a library started and gives no handle on.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// This process's children whose command name (/proc/PID/comm, at most 15
// characters) is `name`.
std::vector<pid_t> ChildrenNamed(const std::string& name);

// Every process below this one: its children, theirs, and so on.
std::vector<pid_t> Descendants();
