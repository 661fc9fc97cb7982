// The processes on the machine, as /proc shows them: for finding a program
// that another one started.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumenpane::test {

struct ProcessInfo {
  pid_t pid;
  std::filesystem::path executable;
  std::string ToString() const { return std::to_string(pid) + " " + executable.string(); }
};

// The processes whose current directory is `dir` (those that can be read).
std::vector<ProcessInfo> ProcessesIn(const std::filesystem::path& dir);

}  // namespace lumenpane::test
