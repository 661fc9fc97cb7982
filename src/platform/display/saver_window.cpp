#include "platform/display/saver_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/saver_window_id.h"
#include "system/callback.h"
#include "system/exceptions.h"

namespace {

// The saver window, once taken; set once at start-up.
struct SaverWindow {
  std::string id_text;  // as the saver wrote it, for messages
  Window id = None;
  GdkWindow* window = nullptr;
  // Its size as its last change told, in the toolkit's pixels: what the
  // main window follows from.
  int width = 0;
  int height = 0;
  // Its size before it first changed while the main window was not yet in
  // it: the main window follows from that when it goes in.
  std::optional<GdkRectangle> size_before_embed;
  // The main window inside it, and that window's own X window.
  std::optional<SaverWindowGuest> guest;
  Window form_id = None;
  // The saver took its window, and with it ours, away.
  bool gone = false;
};
// Global as the saver's window is: one per process, named by the environment,
// and reached from the toolkit's X event filter, which is given no data.
SaverWindow saver;

Display* XDisplay() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

[[noreturn]] void RaiseGone() {
  throw EOSError(std::string(kSaverWindowVariable) + " names no window that exists: \"" +
                 saver.id_text + "\"");
}

// X pixels per toolkit pixel (GDK_SCALE).
int Scale() {
  return gdk_window_get_scale_factor(gdk_get_default_root_window());
}

// Reads the saver window's size; false when it can't be read.
bool ReadSaverSize(int& width, int& height) {
  GdkDisplay* display = gdk_display_get_default();
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  Status status = XGetWindowAttributes(XDisplay(), saver.id, &attributes);
  if (gdk_x11_display_error_trap_pop(display) != 0 || status == 0) return false;
  width = attributes.width / Scale();
  height = attributes.height / Scale();
  return true;
}

// Moves `child`'s X window into the saver window at (x, y) in the toolkit's
// pixels; false when it can't.
bool Reparent(Window child, int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  XReparentWindow(XDisplay(), child, saver.id, x * Scale(), y * Scale());
  return gdk_x11_display_error_trap_pop(display) == 0;
}

// Tells the main window the change of size, or keeps the first change for
// when it goes in.
void FollowSize(int old_width, int old_height) {
  if (!saver.guest) {
    if (!saver.size_before_embed)
      saver.size_before_embed = GdkRectangle{0, 0, old_width, old_height};
    return;
  }
  saver.guest->follow_size(old_width, old_height, saver.width, saver.height);
}

void SaverWindowGone() {
  if (saver.gone) return;
  saver.gone = true;
  // Our windows went with it: what the toolkit still asks of them fails, and
  // must not end the program before it closes. The trap stays to the end.
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  if (saver.guest) saver.guest->close();
}

// Sees every X event before the toolkit does.
// noexcept: what may fail runs through Guarded.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) noexcept {
  const XEvent& event = *static_cast<XEvent*>(native);
  if (event.type == ConfigureNotify && event.xconfigure.window == saver.id && !saver.gone) {
    int old_width = saver.width, old_height = saver.height;
    saver.width = event.xconfigure.width / Scale();
    saver.height = event.xconfigure.height / Scale();
    if (saver.width != old_width || saver.height != old_height)
      Guarded([&] { FollowSize(old_width, old_height); });
    return GDK_FILTER_CONTINUE;
  }
  if (event.type != DestroyNotify) return GDK_FILTER_CONTINUE;
  if (event.xdestroywindow.window == saver.id) {
    Guarded(SaverWindowGone);
    return GDK_FILTER_CONTINUE;
  }
  if (event.xdestroywindow.window == saver.form_id) {
    Guarded(SaverWindowGone);
    // The toolkit would free the main window under the program's feet.
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

void OpenSaverWindow() {
  // 1. The variable, when it is set and not empty.
  const char* value = g_getenv(kSaverWindowVariable);
  if (value == nullptr || value[0] == '\0') return;
  saver.id_text = value;
  std::optional<unsigned long> id = ParseSaverWindowId(saver.id_text);
  if (!id)
    throw EOSError(std::string(kSaverWindowVariable) + " is not a window id: \"" + saver.id_text +
                   "\"");
  // 2. The window, on an X display.
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display))
    throw EOSError(std::string(kSaverWindowVariable) + " names an X window, but the display is " +
                   "not an X display");
  saver.id = *id;
  if (!ReadSaverSize(saver.width, saver.height)) RaiseGone();
  // 3. Its changes of size, and its end.
  saver.window = gdk_x11_window_foreign_new_for_display(display, saver.id);
  if (saver.window == nullptr) RaiseGone();
  gdk_window_set_events(
      saver.window,
      static_cast<GdkEventMask>(gdk_window_get_events(saver.window) | GDK_STRUCTURE_MASK));
  gdk_window_add_filter(nullptr, OnXEvent, nullptr);
}

std::optional<GdkRectangle> SaverWindowArea() {
  if (saver.id == None) return std::nullopt;
  GdkRectangle area{0, 0, saver.width, saver.height};
  if (!saver.gone) ReadSaverSize(area.width, area.height);
  return area;
}

void EmbedInSaverWindow(SaverWindowGuest guest) {
  if (saver.id == None) return;
  if (saver.gone) RaiseGone();
  gtk_widget_realize(guest.widget);
  Window form_id = GDK_WINDOW_XID(gtk_widget_get_window(guest.widget));
  if (!Reparent(form_id, guest.left, guest.top)) RaiseGone();
  saver.guest = std::move(guest);
  saver.form_id = form_id;
  if (saver.size_before_embed)
    FollowSize(saver.size_before_embed->width, saver.size_before_embed->height);
}

void PlaceBoxInSaverWindow(GtkWidget* box) {
  if (saver.id == None || saver.gone) return;
  GtkRequisition size{};
  gtk_widget_get_preferred_size(box, nullptr, &size);
  std::optional<GdkRectangle> area = SaverWindowArea();
  int x = std::max((area->width - size.width) / 2, 0);
  int y = std::max((area->height - size.height) / 2, 0);
  GtkWindow* window = GTK_WINDOW(box);
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_move(window, x, y);
  gtk_widget_realize(box);
  // Without the saver window the box still shows, over the display.
  Reparent(GDK_WINDOW_XID(gtk_widget_get_window(box)), x, y);
}
