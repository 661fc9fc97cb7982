// Whether WebKit's sandbox for the web content process can run here.
#pragma once

#include <optional>
#include <string>

// The helper programs that WebKit's sandbox runs, at the paths WebKit
// looks for them.
struct SandboxTools {
  std::string bwrap = "/usr/bin/bwrap";
  std::string dbus_proxy = "/usr/bin/xdg-dbus-proxy";
};

// Whether the sandbox can run here, and when not, why.
struct SandboxCheck {
  bool available = false;
  std::string reason;
};

// One run of bubblewrap with the namespaces WebKit's sandbox makes for the
// web content process: started when made, so that it runs while the program
// does other work, and read when needed. Costs one short-lived child process
// (bench/README.md has the measured cost).
class SandboxCheckRun {
 public:
  explicit SandboxCheckRun(const SandboxTools& tools = {});
  // Reaps bubblewrap if its answer was never read.
  ~SandboxCheckRun();
  SandboxCheckRun(const SandboxCheckRun&) = delete;
  SandboxCheckRun& operator=(const SandboxCheckRun&) = delete;

  // Waits for bubblewrap to end the first time; the same answer after.
  const SandboxCheck& Result();

 private:
  std::string bwrap_;
  int pid_ = 0;
  int errors_fd_ = -1;  // bubblewrap's standard error
  std::optional<SandboxCheck> result_;
};

// Starts a check and waits for its answer.
SandboxCheck CheckSandbox(const SandboxTools& tools = {});
