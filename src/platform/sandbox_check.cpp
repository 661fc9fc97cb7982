/*
 * Tests whether the sandbox can start by running bubblewrap around /bin/true and looking at how it
 * ends. CheckSandbox first makes sure that both helpers can be executed, then runs the probe and
 * waits for it, so the caller blocks until the child exits. The D-Bus proxy is looked for but not
 * run.
 */
#include "platform/sandbox_check.h"

#include <glib.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace {

// The namespaces WebKit's launcher asks of bubblewrap for a web content
// process, and the mounts that most often fail inside a container.
std::vector<std::string> SandboxProbe(const SandboxTools& tools) {
  return {tools.bwrap,
          "--unshare-ipc",
          "--unshare-pid",
          "--unshare-uts",
          "--unshare-net",
          "--ro-bind",
          "/",
          "/",
          "--proc",
          "/proc",
          "--dev",
          "/dev",
          "--",
          "/bin/true"};
}

std::string FirstLineOf(const char* text) {
  // Without a newline, find gives npos and the whole text is kept; null gives an empty string.
  std::string_view all(text != nullptr ? text : "");
  return std::string(all.substr(0, all.find('\n')));
}

}  // namespace

SandboxCheck CheckSandbox(const SandboxTools& tools) {
  for (const std::string* tool : {&tools.bwrap, &tools.dbus_proxy})
    if (::access(tool->c_str(), X_OK) != 0) return {false, *tool + " is missing"};
  std::vector<std::string> probe = SandboxProbe(tools);
  std::vector<char*> argv;
  argv.reserve(probe.size() + 1);
  // These pointers lead into the strings of `probe`, which must stay unchanged until the spawn is
  // over.
  for (std::string& argument : probe) argv.push_back(argument.data());
  argv.push_back(nullptr);
  gchar* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  gboolean ran =
      g_spawn_sync(nullptr, argv.data(), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL |
                                            G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_CLOEXEC_PIPES),
                   nullptr, nullptr, nullptr, &errors, &status, &error);
  SandboxCheck check;
  if (!ran) {
    // The child never started, so there is no output to quote and GLib's own error gives the
    // reason.
    check.reason = error->message;
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    // It ran but exited with a failure; the first line of its standard error is the reason, if it
    // wrote one.
    check.reason = FirstLineOf(errors);
    if (check.reason.empty()) check.reason = tools.bwrap + " failed";
  } else {
    check.available = true;
  }
  g_clear_error(&error);
  g_free(errors);
  return check;
}
