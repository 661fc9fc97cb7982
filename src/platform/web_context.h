// The program's one WebKit web context, shared by every web view: the web
// content process's sandbox, where a page's data is kept, and no downloads.
#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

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

// The folders the program keeps a page's data (local storage, cookies,
// databases) and its cache in: "lumenpane" under the user's XDG data and
// cache folders.
std::string WebDataFolder();
std::string WebCacheFolder();

// The shared context, made on first use: sandboxed where CheckSandbox allows
// (else one line on standard error says why not), persistent data in
// WebDataFolder and WebCacheFolder, no stored passwords, and every download
// cancelled before it writes anything.
WebKitWebContext* ProgramWebContext();
