/*
 * Records the method calls made on one D-Bus interface, each with the answer it got, by turning a
 * private connection into a bus monitor. The constructor connects, installs a message filter and
 * then asks the bus for copies of the traffic. The filter runs on GDBus's thread, where it stores
 * calls and later fills in their answers. Calls() reads the same list from the caller's thread, so
 * both sides take the mutex.
 */
#include "bus_monitor.h"

#include <gio/gio.h>

#include <mutex>
#include <stdexcept>

namespace lumenpane::test {

namespace {

// Limits only the BecomeMonitor call, not the making of the connection.
constexpr gint kCallTimeoutMs = 10000;

}  // namespace

// Lives on the heap, so the pointer given to the filter keeps its value for as long as the monitor
// owns it.
struct BusMonitor::State {
  struct Call {
    std::string sender;
    guint32 serial;
    std::string text;
    // Stays "none" until a return or an error with the same caller and serial is seen.
    std::string answer = "none";
  };
  mutable std::mutex mutex;
  std::vector<Call> calls;
  GDBusConnection* connection = nullptr;
  guint filter = 0;

  // On GDBus's own thread: every message the bus copies to the monitor.
  static GDBusMessage* OnMessage(GDBusConnection* connection, GDBusMessage* message,
                                 gboolean incoming, gpointer data) {
    auto* self = static_cast<State*>(data);
    // What the bus says to the monitor itself (the answer to BecomeMonitor)
    // is GDBus's; the rest are copies of others' messages.
    const char* destination = g_dbus_message_get_destination(message);
    // These messages must go on to GDBus: if the answer to BecomeMonitor were swallowed here, the
    // constructor's call would wait until it timed out.
    if (!incoming || (destination != nullptr &&
                      g_strcmp0(destination, g_dbus_connection_get_unique_name(connection)) == 0))
      return message;
    std::lock_guard<std::mutex> lock(self->mutex);
    const char* sender = g_dbus_message_get_sender(message);
    switch (g_dbus_message_get_message_type(message)) {
      case G_DBUS_MESSAGE_TYPE_METHOD_CALL: {
        // The printed body is a tuple with its own parentheses, so member Foo with the arguments
        // 'a' and 5 is stored as Foo('a', 5), and without a body as Foo().
        g_autofree gchar* body = g_dbus_message_get_body(message) != nullptr
                                     ? g_variant_print(g_dbus_message_get_body(message), FALSE)
                                     : g_strdup("()");
        self->calls.push_back({sender != nullptr ? sender : "", g_dbus_message_get_serial(message),
                               std::string(g_dbus_message_get_member(message)) + body});
        break;
      }
      case G_DBUS_MESSAGE_TYPE_METHOD_RETURN:
      case G_DBUS_MESSAGE_TYPE_ERROR: {
        const char* to = g_dbus_message_get_destination(message);
        for (Call& call : self->calls) {
          // Serials are counted per connection, so two callers may both use serial 3; the reply's
          // destination tells them apart. Replies to calls on other interfaces match no entry and
          // are dropped.
          if (call.serial != g_dbus_message_get_reply_serial(message) || to == nullptr ||
              call.sender != to)
            continue;
          if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_ERROR) {
            const char* name = g_dbus_message_get_error_name(message);
            call.answer = std::string("error ") + (name != nullptr ? name : "");
          } else {
            GVariant* body = g_dbus_message_get_body(message);
            // Unlike the call's text, an answer is printed with its types, as in (uint32 7,).
            g_autofree gchar* text = body != nullptr ? g_variant_print(body, TRUE) : g_strdup("()");
            call.answer = text;
          }
        }
        break;
      }
      default:
        break;
    }
    // A monitor's messages are for watching only.
    g_object_unref(message);
    // The filter owns the message, and null tells GDBus that it is used up. Passed on, a copied
    // call would be handled as one made to this connection.
    return nullptr;
  }
};

BusMonitor::BusMonitor(const std::string& address, const std::string& interface)
    : state_(std::make_unique<State>()) {
  g_autoptr(GError) error = nullptr;
  state_->connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (state_->connection == nullptr)
    throw std::runtime_error(std::string("no bus: ") + error->message);
  // Installed before the bus is asked for copies, so the first of them is not missed.
  state_->filter =
      g_dbus_connection_add_filter(state_->connection, &State::OnMessage, state_.get(), nullptr);
  const std::string calls = "type='method_call',interface='" + interface + "'";
  // Returns and errors name no interface, so all of them are requested and OnMessage sorts out
  // those that belong to a recorded call.
  const char* rules[] = {calls.c_str(), "type='method_return'", "type='error'", nullptr};
  g_autoptr(GVariant) became = g_dbus_connection_call_sync(
      state_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(^asu)", rules, 0u),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (became == nullptr)
    throw std::runtime_error(std::string("the bus refuses a monitor: ") + error->message);
}

BusMonitor::~BusMonitor() {
  g_dbus_connection_remove_filter(state_->connection, state_->filter);
  // An explicit close ends the monitoring even if something else still holds a reference to the
  // connection.
  g_dbus_connection_close_sync(state_->connection, nullptr, nullptr);
  g_object_unref(state_->connection);
}

// Returns a copy in the order of arrival, such as "Foo('a', 5) -> (uint32 7,)". A call still
// unanswered ends in "-> none", and a later look may show its answer.
std::vector<std::string> BusMonitor::Calls() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::vector<std::string> calls;
  for (const State::Call& call : state_->calls) calls.push_back(call.text + " -> " + call.answer);
  return calls;
}

}  // namespace lumenpane::test
