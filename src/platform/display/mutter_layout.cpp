#include "platform/display/mutter_layout.h"

#include <gio/gio.h>

namespace {

// mutter's "layout-mode": 1 logical pixels, 2 device ("physical") pixels.
constexpr guint32 kPhysicalLayout = 2;
// Mutter answers at once unless it is busy, as it is just after its start
// or a change of its monitors (a session's programs start then), and more so
// on a loaded machine: a wrong answer would place the window's contents for
// a layout twice the size. Where no mutter runs, the bus says so at once.
constexpr gint kAnswerTimeoutMs = 10000;

// The session bus, without starting one: named by DBUS_SESSION_BUS_ADDRESS,
// or the user's bus socket.
bool SessionBusExists() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') return true;
  g_autofree gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  return g_file_test(socket, G_FILE_TEST_EXISTS);
}

bool AskMutter() {
  if (!SessionBusExists()) return false;
  g_autoptr(GDBusConnection) connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (connection == nullptr) return false;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  g_autoptr(GVariant) state = g_dbus_connection_call_sync(
      connection, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
      "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, nullptr, nullptr);
  if (state == nullptr || g_variant_n_children(state) < 4) return false;
  g_autoptr(GVariant) properties = g_variant_get_child_value(state, 3);
  guint32 layout = 0;
  return g_variant_lookup(properties, "layout-mode", "u", &layout) && layout == kPhysicalLayout;
}

}  // namespace

bool MonitorsLaidOutInDevicePixels() {
  static const bool physical = AskMutter();
  return physical;
}
