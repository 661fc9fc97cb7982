#include "platform/display/screen_keeper.h"

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/display/idle_inhibitor.h"
#include "platform/display/saver_window.h"
#include "platform/display/session_inhibitor.h"

// One way of holding the display on, released when it goes.
struct ScreenKeeper::Hold {
  virtual ~Hold() = default;
};

namespace {

// The X server's screen saver and DPMS timers, suspended for this client:
// the server also lifts the suspension should the program end without
// releasing it.
class XScreenSaverHold : public ScreenKeeper::Hold {
 public:
  explicit XScreenSaverHold(Display* display) : display_(display) {
    XScreenSaverSuspend(display_, True);
    // A screen already blanked, or a monitor already in power saving, shows
    // the page again.
    XResetScreenSaver(display_);
    XFlush(display_);
  }
  ~XScreenSaverHold() override {
    XScreenSaverSuspend(display_, False);
    XFlush(display_);
  }

 private:
  Display* display_;
};

// The suspension needs version 1.1 of the screen saver extension.
bool CanSuspendXScreenSaver(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  return XScreenSaverQueryExtension(display, &event_base, &error_base) &&
         XScreenSaverQueryVersion(display, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 1));
}

class WaylandIdleHold : public ScreenKeeper::Hold {
 public:
  explicit WaylandIdleHold(GtkWidget* window) : inhibitor_(window) {}

 private:
  IdleInhibitor inhibitor_;
};

class SessionHold : public ScreenKeeper::Hold {
 public:
  explicit SessionHold(unsigned long x_window) : inhibitor_(x_window) {}

 private:
  SessionInhibitor inhibitor_;
};

std::vector<std::unique_ptr<ScreenKeeper::Hold>> NewHolds(GtkWidget* window) {
  std::vector<std::unique_ptr<ScreenKeeper::Hold>> holds;
  if (SaverWindowArea()) return holds;
  GdkDisplay* display = gtk_widget_get_display(window);
  unsigned long x_window = 0;
  if (GDK_IS_X11_DISPLAY(display)) {
    Display* x_display = GDK_DISPLAY_XDISPLAY(display);
    if (CanSuspendXScreenSaver(x_display))
      holds.push_back(std::make_unique<XScreenSaverHold>(x_display));
    if (GdkWindow* own = gtk_widget_get_window(window)) x_window = GDK_WINDOW_XID(own);
  } else if (GDK_IS_WAYLAND_DISPLAY(display)) {
    holds.push_back(std::make_unique<WaylandIdleHold>(window));
  }
  // A desktop's own idle handling, on either.
  holds.push_back(std::make_unique<SessionHold>(x_window));
  return holds;
}

}  // namespace

ScreenKeeper::ScreenKeeper(GtkWidget* window) : holds_(NewHolds(window)) {}

ScreenKeeper::~ScreenKeeper() = default;
