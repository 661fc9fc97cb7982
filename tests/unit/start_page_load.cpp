#include "start_page_load.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "start_page.h"
#include "system/exceptions.h"

namespace lumenpane::test {

Outcome Load() {
  try {
    return {LoadStartUrl(), "", "", "", 0};
  } catch (const Exception& failure) {
    return {"", failure.ClassName(), failure.what(), "", 0};
  }
}

// Runs `prepare`, LoadStartUrl and `after` in a child process (for limits,
// identities and mounts that must not touch the test process) and returns
// the outcome. A `prepare` that can't do its part ends the child with
// _exit(77).
Outcome LoadInChild(const std::function<void()>& prepare,
                    const std::function<std::string()>& after) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"", "pipe", "", "", 0};
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    prepare();
    Outcome outcome = Load();
    std::string found = after ? after() : "";
    std::string text =
        outcome.address + '\n' + outcome.failure_class + '\n' + found + '\n' + outcome.message;
    ssize_t ignored = write(pipe_fds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Outcome outcome;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::size_t first = text.find('\n'), second = text.find('\n', first + 1),
              third = text.find('\n', second + 1);
  if (third == std::string::npos) return outcome;
  outcome.address = text.substr(0, first);
  outcome.failure_class = text.substr(first + 1, second - first - 1);
  outcome.after = text.substr(second + 1, third - second - 1);
  outcome.message = text.substr(third + 1);
  return outcome;
}

void DropRoot() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
}

std::vector<std::string> Names(const Folder& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace lumenpane::test
