#include "platform/display/display_lost.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <string>

#include "system/notice.h"
#include "system/runtime_folder.h"

namespace {

// Xlib's last word on a connection that broke: it ends the process when this
// returns, so it never does.
int OnDisplayLost(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  Notice(std::string("The display \"") + (name != nullptr ? name : "") +
         "\" has gone (its X server ended or the connection to it broke)");
  RemoveRuntimeFolder();
  ::_exit(kDisplayLostExitCode);
}

}  // namespace

void WatchForLostDisplay() {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
  // In place of the toolkit's own, which it set when it opened the display.
  XSetIOErrorHandler(OnDisplayLost);
}
