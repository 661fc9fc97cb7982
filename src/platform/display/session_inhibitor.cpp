#include "platform/display/session_inhibitor.h"

#include <gio/gio.h>

#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lumenpane_config.h"

namespace {

constexpr const char* kReason = "Showing a page on an unattended screen";

// A service that holds off the session's idleness: Inhibit returns a cookie
// that Release takes back.
struct IdleService {
  const char* name;
  const char* path;
  const char* interface;
  const char* inhibit;
  const char* release;
  // GNOME's takes the window and flags too (8: idleness).
  bool takes_window;
};

constexpr IdleService kIdleServices[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "Inhibit", "UnInhibit", false},
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Inhibit",
     "Uninhibit", true},
};
constexpr guint32 kGnomeInhibitIdle = 8;

// A session bus to ask: named by DBUS_SESSION_BUS_ADDRESS, or the user's
// bus socket. Otherwise GLib would start one of its own (autolaunch).
bool SessionBusExists() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') return true;
  g_autofree gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  return g_file_test(socket, G_FILE_TEST_EXISTS);
}

// How long a service may take to answer.
constexpr gint kAnswerTimeoutMs = 2000;

GVariant* InhibitArguments(const IdleService& service, unsigned long x_window) {
  return service.takes_window
             ? g_variant_new("(susu)", LUMENPANE_APP_ID, static_cast<guint32>(x_window), kReason,
                             kGnomeInhibitIdle)
             : g_variant_new("(ss)", LUMENPANE_APP_ID, kReason);
}

}  // namespace

// Shared with the thread that asks.
struct SessionInhibitor::State {
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* connection = nullptr;
  struct Granted {
    const IdleService* service;
    guint32 cookie;
  };
  std::vector<Granted> granted;

  ~State() {
    if (connection != nullptr) g_object_unref(connection);
    g_object_unref(cancellable);
  }

  // Room for every service's cookie, so that the thread never allocates.
  State() { granted.reserve(std::size(kIdleServices)); }

  // On the thread: each service that runs holds off, and gives a cookie.
  // Nothing here is needed by the program, so a failure only ends the asking.
  void Ask(unsigned long x_window) noexcept {
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
    if (connection == nullptr) return;
    // The shared connection would end the program should the bus go away.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    for (const IdleService& service : kIdleServices) {
      g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
          connection, service.name, service.path, service.interface, service.inhibit,
          InhibitArguments(service, x_window), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, cancellable, nullptr);
      if (reply == nullptr) continue;  // no such service on this desktop
      guint32 cookie = 0;
      g_variant_get(reply, "(u)", &cookie);
      granted.push_back({&service, cookie});
    }
  }
};

SessionInhibitor::SessionInhibitor(unsigned long x_window) : state_(std::make_unique<State>()) {
  // The bus and the services are asked on a thread, so that the page's
  // start waits for neither.
  if (SessionBusExists()) asker_ = std::thread([this, x_window] { state_->Ask(x_window); });
}

SessionInhibitor::~SessionInhibitor() {
  g_cancellable_cancel(state_->cancellable);
  if (asker_.joinable()) asker_.join();
  if (state_->granted.empty()) return;
  for (const State::Granted& granted : state_->granted) {
    const IdleService& service = *granted.service;
    g_dbus_connection_call(state_->connection, service.name, service.path, service.interface,
                           service.release, g_variant_new("(u)", granted.cookie), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  }
  // Sent before the program ends; the services answer to nobody.
  g_dbus_connection_flush_sync(state_->connection, nullptr, nullptr);
}
