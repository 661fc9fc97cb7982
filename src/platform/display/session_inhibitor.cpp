#include "platform/display/session_inhibitor.h"

#include <gio/gio.h>

#include <string>
#include <vector>

#include "lumenpane_config.h"
#include "platform/components/callback.h"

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

}  // namespace

// Shared with the calls under way, which may end after the inhibitor.
struct SessionInhibitor::State {
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* connection = nullptr;
  unsigned long x_window = 0;
  struct Granted {
    const IdleService* service;
    guint32 cookie;
  };
  std::vector<Granted> granted;

  ~State() {
    if (connection != nullptr) g_object_unref(connection);
    g_object_unref(cancellable);
  }
};

namespace {

struct Call {
  std::shared_ptr<SessionInhibitor::State> state;
  const IdleService* service;
};

// noexcept: GIO completions, whose bodies run through Guarded.
void OnInhibited(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  Guarded([&] {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // No such service on this desktop, or the inhibitor has gone.
    if (reply == nullptr || g_cancellable_is_cancelled(call->state->cancellable)) return;
    guint32 cookie = 0;
    g_variant_get(reply, "(u)", &cookie);
    call->state->granted.push_back({call->service, cookie});
  });
}

// Asks each service to hold off; their answers come to OnInhibited.
void AskServices(const std::shared_ptr<SessionInhibitor::State>& state) {
  for (const IdleService& service : kIdleServices) {
    GVariant* arguments =
        service.takes_window
            ? g_variant_new("(susu)", LUMENPANE_APP_ID, static_cast<guint32>(state->x_window),
                            kReason, kGnomeInhibitIdle)
            : g_variant_new("(ss)", LUMENPANE_APP_ID, kReason);
    g_dbus_connection_call(state->connection, service.name, service.path, service.interface,
                           service.inhibit, arguments, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, state->cancellable, OnInhibited,
                           new Call{state, &service});
  }
}

void OnBus(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<std::shared_ptr<SessionInhibitor::State>> state(
      static_cast<std::shared_ptr<SessionInhibitor::State>*>(data));
  GDBusConnection* connection = g_bus_get_finish(result, nullptr);
  if (connection == nullptr) return;
  // The shared connection would end the program should the bus go away.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  if (g_cancellable_is_cancelled((*state)->cancellable)) {
    g_object_unref(connection);
    return;
  }
  (*state)->connection = connection;
  Guarded([&] { AskServices(*state); });
}

}  // namespace

SessionInhibitor::SessionInhibitor(unsigned long x_window) : state_(std::make_shared<State>()) {
  state_->x_window = x_window;
  if (!SessionBusExists()) return;
  g_bus_get(G_BUS_TYPE_SESSION, state_->cancellable, OnBus, new std::shared_ptr<State>(state_));
}

SessionInhibitor::~SessionInhibitor() {
  g_cancellable_cancel(state_->cancellable);
  if (state_->connection == nullptr || state_->granted.empty()) return;
  for (const State::Granted& granted : state_->granted) {
    const IdleService& service = *granted.service;
    g_dbus_connection_call(state_->connection, service.name, service.path, service.interface,
                           service.release, g_variant_new("(u)", granted.cookie), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  }
  // Sent before the program ends; the services answer to nobody.
  g_dbus_connection_flush_sync(state_->connection, nullptr, nullptr);
}
