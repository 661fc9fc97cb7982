#include "platform/display/keyboard_focus.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/display/saver_window.h"

void TakeKeyboardWithoutWindowManager(GtkWindow* window) {
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  if (shown == nullptr || !GDK_IS_X11_WINDOW(shown) || SaverWindowArea()) return;
  // The toolkit's name for a screen on which no window manager says it runs.
  const std::string manager = gdk_x11_screen_get_window_manager_name(gdk_window_get_screen(shown));
  if (manager != "unknown") return;
  // Without a window manager this raises the window and sets the X focus.
  gdk_window_focus(shown, GDK_CURRENT_TIME);
}
