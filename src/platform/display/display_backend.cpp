#include "platform/display/display_backend.h"

#include <gdk/gdkwayland.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/display_name.h"
#include "lumenpane_config.h"
#include "platform/display/screen.h"
#include "system/callback.h"

namespace {

bool OnWayland(GtkWindow* window) {
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

// The monitor's number as gtk_window_fullscreen_on_monitor counts it: the
// one the toolkit calls primary, else the first.
int PrimaryMonitorNumber(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int number = 0; number < gdk_display_get_n_monitors(display); ++number)
    if (gdk_display_get_monitor(display, number) == primary) return number;
  return 0;
}

bool CoversPrimaryDisplay(int left, int top, int width, int height) {
  return left == 0 && top == 0 && width == Screen.Width() && height == Screen.Height();
}

}  // namespace

void SelectDisplayBackend() {
  gdk_set_allowed_backends("x11,wayland");
  const char* wayland_display = g_getenv("WAYLAND_DISPLAY");
  if (wayland_display == nullptr || wayland_display[0] != '/') return;
  if (std::optional<std::string> name =
          SocketNameInRuntimeDir(wayland_display, g_get_user_runtime_dir()))
    g_setenv("WAYLAND_DISPLAY", name->c_str(), TRUE);
}

std::string DisplayOutOfSandboxReach() {
  if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) return {};
  const char* wayland_display = g_getenv("WAYLAND_DISPLAY");
  if (SocketNameInRuntimeDir(wayland_display, g_get_user_runtime_dir())) return {};
  return std::string("WAYLAND_DISPLAY names a socket outside XDG_RUNTIME_DIR (\"") +
         wayland_display + "\"), which the sandbox can't reach";
}

std::string DisplayToOpen() {
  return DisplayToOpen(std::getenv("GDK_BACKEND"), std::getenv("DISPLAY"),
                       std::getenv("WAYLAND_DISPLAY"));
}

std::string NoDisplayReason() {
  return NoDisplayReason(std::getenv("GDK_BACKEND"), std::getenv("DISPLAY"),
                         std::getenv("WAYLAND_DISPLAY"));
}

void NameForCompositor(GtkWindow* window) {
  // The id goes to the compositor's own window for it, which exists once the
  // window is mapped.
  Connect<void(GtkWidget*)>(window, "map", [](GtkWidget* widget) {
    GdkWindow* own = gtk_widget_get_window(widget);
    if (own != nullptr && GDK_IS_WAYLAND_WINDOW(own))
      gdk_wayland_window_set_application_id(own, LUMENPANE_APP_ID);
  });
}

void PlaceTopLevel(GtkWindow* window, int left, int top, int width, int height) {
  if (!OnWayland(window)) gtk_window_move(window, Screen.OriginX() + left, Screen.OriginY() + top);
  gtk_window_resize(window, std::max(width, 1), std::max(height, 1));
  // A Wayland client can only ask for full screen. On X11 the window is
  // already in place, but a window manager that keeps a panel (GNOME
  // Shell's top bar, under Xwayland too) keeps a window of the display's
  // size below it unless it is asked for full screen; where no window
  // manager runs, the request changes nothing.
  if (CoversPrimaryDisplay(left, top, width, height)) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window),
                                     PrimaryMonitorNumber(display));
  } else {
    gtk_window_unfullscreen(window);
  }
}
