// Whether WebKit's sandbox for the web content process can run here.
#pragma once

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

// Runs bubblewrap once with the namespaces WebKit's sandbox makes for the
// web content process. Costs one short-lived child process (bench/README.md
// has the measured cost).
SandboxCheck CheckSandbox(const SandboxTools& tools = {});
