#include "platform/display/x11_drawing.h"

#include <gdk/gdkx.h>

#include "system/callback.h"

namespace {

// How often a "no" to frame sync is asked again; the toolkit's own pause
// between two looks for a window manager.
constexpr guint kFrameSyncRecheckMs = 15000;

// Turns the toolkit's frame sync on where the window manager supports it;
// whether it still has to be asked again.
bool SyncFramesIfSupported(GtkWidget* window) {
  GdkWindow* own = gtk_widget_get_window(window);
  if (own == nullptr || !GDK_IS_X11_WINDOW(own)) return false;
  const bool supported = gdk_x11_screen_supports_net_wm_hint(
      gdk_window_get_screen(own), gdk_atom_intern_static_string("_NET_WM_FRAME_DRAWN"));
  gdk_x11_window_set_frame_sync_enabled(own, supported);
  return !supported;
}

// The timer of a mapped window that asks again; it ends with the mapping.
struct FrameSyncRecheck {
  SourceId source;
};
constexpr const char* kFrameSyncRecheckKey = "lumenpane-frame-sync-recheck";

}  // namespace

bool CanSkipWindowFill(GtkWidget* window) {
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(window));
}

void AskForFrameSyncSparingly(GtkWindow* window) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
  Connect<void(GtkWidget*)>(window, "map", [](GtkWidget* widget) {
    if (!SyncFramesIfSupported(widget)) return;
    auto* recheck = new FrameSyncRecheck;
    g_object_set_data_full(G_OBJECT(widget), kFrameSyncRecheckKey, recheck,
                           [](gpointer data) { delete static_cast<FrameSyncRecheck*>(data); });
    recheck->source = SourceId(AddTimeout(kFrameSyncRecheckMs, [widget, recheck]() -> gboolean {
      if (SyncFramesIfSupported(widget)) return G_SOURCE_CONTINUE;
      recheck->source.Forget();
      return G_SOURCE_REMOVE;
    }));
  });
  Connect<void(GtkWidget*)>(window, "unmap", [](GtkWidget* widget) {
    g_object_set_data(G_OBJECT(widget), kFrameSyncRecheckKey, nullptr);
  });
}
