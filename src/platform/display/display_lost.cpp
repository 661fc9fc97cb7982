#include "platform/display/display_lost.h"

#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <string>

#include "platform/display/display_backend.h"
#include "system/callback.h"
#include "system/notice.h"
#include "system/processes.h"
#include "system/runtime_folder.h"

namespace {

// The name of the Wayland display, as the line gives it (set once).
std::string& WaylandDisplayName() {
  static std::string name;
  return name;
}

[[noreturn]] void EndForLostDisplay(const std::string& name, const char* server) {
  Notice("The display \"" + name + "\" has gone (its " + server +
             " ended or the connection to it broke)",
         Severity::kFailure);
  // No window can close now, so none of the usual ends runs: the page's
  // processes, even one busy in a script, go here.
  for (pid_t pid : Descendants(::getpid())) ::kill(pid, SIGKILL);
  RemoveRuntimeFolder();
  ::_exit(kDisplayLostExitCode);
}

// Xlib's last word on a connection that broke: it ends the process when this
// returns, so it never does.
int OnXDisplayLost(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  EndForLostDisplay(name != nullptr ? name : "", "X server");
}

}  // namespace

void WatchForLostDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) {
    // In place of the toolkit's own, which it set when it opened the display.
    XSetIOErrorHandler(OnXDisplayLost);
    return;
  }
  if (!GDK_IS_WAYLAND_DISPLAY(display)) return;
  // The toolkit's own event source would find the broken connection first,
  // when it checks for events, and abort. This one comes before it: a source
  // of a higher priority that is ready keeps those below from being checked.
  WaylandDisplayName() = DisplayToOpen();
  const int fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
  AddUnixFd(G_PRIORITY_HIGH, fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
            [](gint, GIOCondition) -> gboolean {
              EndForLostDisplay(WaylandDisplayName(), "compositor");
            });
}
