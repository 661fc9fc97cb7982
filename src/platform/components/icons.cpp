#include "platform/components/icons.h"

#include <gtk/gtk.h>

#include <string>

#include "lumenpane_resources.h"

namespace {

// The sizes in the resource bundle, smallest first.
constexpr const char* kIconNames[] = {"32.png", "48.png", "64.png", "128.png"};

}  // namespace

void InstallDefaultWindowIcons() {
  // Once per process: GLib keeps registered bundles in a list that a second
  // registration of the same bundle would tie into a loop.
  static const bool registered = (lumenpane_register_resource(), true);
  (void)registered;
  // A size missing from the bundle, or one that does not load, is left out:
  // the windows then have the other sizes, or the system's default icon.
  GList* icons = nullptr;
  for (const char* name : kIconNames) {
    std::string path = std::string(LUMENPANE_ICON_RESOURCE_DIR) + "/" + name;
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), &error);
    if (icon == nullptr) {
      g_debug("No window icon %s: %s", path.c_str(), error != nullptr ? error->message : "");
      g_clear_error(&error);
      continue;
    }
    icons = g_list_append(icons, icon);
  }
  if (icons == nullptr) return;
  gtk_window_set_default_icon_list(icons);
  // A window made while there was no default icon keeps none by itself.
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    GList* own = gtk_window_get_icon_list(window);
    if (own == nullptr) gtk_window_set_icon_list(window, icons);
    g_list_free(own);
  }
  g_list_free(windows);
  g_list_free_full(icons, g_object_unref);
}
