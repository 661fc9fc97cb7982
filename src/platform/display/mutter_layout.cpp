#include "platform/display/mutter_layout.h"

#include <gio/gio.h>

#include <map>
#include <string>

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

// Each monitor's current mode, by its connector's name, from the state's
// monitors (a((ssss)a(siiddada{sv})a{sv})).
std::map<std::string, DevicePixelSize> CurrentModes(GVariant* monitors) {
  std::map<std::string, DevicePixelSize> modes;
  GVariantIter monitor_iter;
  g_variant_iter_init(&monitor_iter, monitors);
  const gchar* connector = nullptr;
  GVariantIter* mode_iter = nullptr;
  while (g_variant_iter_next(&monitor_iter, "((&ssss)a(siiddada{sv})@a{sv})", &connector, nullptr,
                             nullptr, nullptr, &mode_iter, nullptr)) {
    gint32 width = 0, height = 0;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(mode_iter, "(&siiddad@a{sv})", nullptr, &width, &height, nullptr,
                               nullptr, nullptr, &properties)) {
      gboolean current = FALSE;
      if (g_variant_lookup(properties, "is-current", "b", &current) && current)
        modes[connector] = {width, height};
      g_variant_unref(properties);
    }
    g_variant_iter_free(mode_iter);
  }
  return modes;
}

// The primary logical monitor's first monitor's connector, from the state's
// logical monitors (a(iiduba(ssss)a{sv})); empty where none is primary.
std::string PrimaryConnector(GVariant* logical_monitors) {
  GVariantIter logical_iter;
  g_variant_iter_init(&logical_iter, logical_monitors);
  gboolean primary = FALSE;
  GVariant* monitors = nullptr;
  std::string found;
  while (found.empty() &&
         g_variant_iter_next(&logical_iter, "(iidub@a(ssss)@a{sv})", nullptr, nullptr, nullptr,
                             nullptr, &primary, &monitors, nullptr)) {
    if (primary && g_variant_n_children(monitors) > 0) {
      const gchar* connector = nullptr;
      g_variant_get_child(monitors, 0, "(&ssss)", &connector, nullptr, nullptr, nullptr);
      found = connector;
    }
    g_variant_unref(monitors);
  }
  return found;
}

std::optional<DevicePixelSize> AskMutter() {
  if (!SessionBusExists()) return std::nullopt;
  g_autoptr(GDBusConnection) connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (connection == nullptr) return std::nullopt;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  g_autoptr(GVariant) state = g_dbus_connection_call_sync(
      connection, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
      "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr,
      G_VARIANT_TYPE("(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  g_autoptr(GVariant) properties = g_variant_get_child_value(state, 3);
  guint32 layout = 0;
  if (!g_variant_lookup(properties, "layout-mode", "u", &layout) || layout != kPhysicalLayout)
    return std::nullopt;
  g_autoptr(GVariant) monitors = g_variant_get_child_value(state, 1);
  g_autoptr(GVariant) logical_monitors = g_variant_get_child_value(state, 2);
  const std::map<std::string, DevicePixelSize> modes = CurrentModes(monitors);
  const auto primary = modes.find(PrimaryConnector(logical_monitors));
  if (primary == modes.end()) return std::nullopt;
  return primary->second;
}

}  // namespace

std::optional<DevicePixelSize> PrimaryMonitorInDevicePixels() {
  static const std::optional<DevicePixelSize> size = AskMutter();
  return size;
}
