/*
 * Plays a desktop's idle service on a D-Bus session bus and records the calls it gets. One
 * constructor starts a dbus-daemon, the other uses a running bus; both end in StartService, which
 * connects, registers the object and requests the name on a new thread. That thread then runs a
 * GLib main loop of its own, so calls are answered while the test's thread is busy or blocked. The
 * record is shared between the two threads under a mutex.
 */
#include "fake_session_bus.h"

#include <gio/gio.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "wait.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

// The XML tells GDBus which methods and argument types exist; calls that do not fit it are refused
// before OnCall sees them.
struct ServiceName {
  const char* name;
  const char* path;
  const char* introspection;
};

// The release method is spelled UnInhibit here but Uninhibit in GNOME's interface; D-Bus names are
// case-sensitive, so both spellings must stay.
const ServiceName kFreedesktop = {
    "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>"};
const ServiceName kGnome = {
    "org.gnome.SessionManager", "/org/gnome/SessionManager",
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='Uninhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>"};

// Each Inhibit gets this same cookie, so it does not tell two inhibitions apart.
constexpr guint32 kCookie = 7;

}  // namespace

// The service, on a thread with a main loop of its own.
struct FakeSessionBus::Service {
  mutable std::mutex mutex;
  std::vector<std::string> calls;
  // Made before the thread starts, so the destructor can reach the loop from outside. The loop is
  // built from the context and must be declared after it.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;

  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<Service*>(data);
    // FALSE leaves out type annotations: releasing cookie 7 is recorded as "UnInhibit(7,)", not
    // "UnInhibit(uint32 7,)".
    g_autofree gchar* text = g_variant_print(parameters, FALSE);
    {
      // Recorded before the reply is sent, so a client that has its answer is already in the list.
      std::lock_guard<std::mutex> lock(self->mutex);
      self->calls.push_back(std::string(method) + text);
    }
    if (g_str_equal(method, "Inhibit")) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", kCookie));
    } else {
      // The release methods return nothing; null stands for an empty reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  // The thread uses the loop and the context, so it must have ended before they are released. It
  // is not joinable if it was never started or StartService already joined it.
  ~Service() {
    g_main_loop_quit(loop);
    if (thread.joinable()) thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
};

FakeSessionBus::FakeSessionBus(const fs::path& folder, IdleService kind)
    : service_(std::make_unique<Service>()) {
  fs::create_directories(folder);
  const fs::path socket = folder / "bus";
  address_ = "unix:path=" + socket.string();
  ProcessOptions options;
  options.binary = "/usr/bin/dbus-daemon";
  // It prints the address once it listens.
  options.arguments = {"--session", "--nofork", "--nopidfile", "--print-address=1",
                       "--address=" + address_};
  options.working_directory = folder;
  options.environment = {{"PATH", "/usr/bin:/bin"}};
  options.stdout_file = folder / "dbus-daemon.out";
  options.stderr_file = folder / "dbus-daemon.err";
  daemon_ = std::make_unique<ChildProcess>(std::move(options));
  // Any output will do as the sign of readiness, since the address was chosen above and need not
  // be parsed.
  if (!WaitUntil([&] { return !daemon_->Stdout().empty(); }, kStartDeadline))
    throw std::runtime_error("dbus-daemon did not start: " + daemon_->Stderr());
  StartService(kind);
}

// daemon_ stays null here, so destruction ends the service and leaves the bus running.
FakeSessionBus::FakeSessionBus(const std::string& address, IdleService kind)
    : address_(address), service_(std::make_unique<Service>()) {
  StartService(kind);
}

void FakeSessionBus::StartService(IdleService kind) {
  const ServiceName& name = kind == IdleService::kGnomeSessionManager ? kGnome : kFreedesktop;
  std::promise<std::string> started;
  std::future<std::string> outcome = started.get_future();
  Service* service = service_.get();
  // `started` lives on this call's stack and is borrowed by the thread, so the function must not
  // return before the thread has set it. `name` refers to a constant and may be used for longer.
  service_->thread = std::thread([this, service, &name, &started] {
    // GDBus delivers an object's calls to the context that was the thread's default at
    // registration. Without this push they would go to the global one, which this thread's loop
    // does not serve.
    g_main_context_push_thread_default(service->context);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_autoptr(GDBusNodeInfo) node =
        connection ? g_dbus_node_info_new_for_xml(name.introspection, &error) : nullptr;
    static const GDBusInterfaceVTable vtable = {&Service::OnCall, nullptr, nullptr, {}};
    g_autoptr(GVariant) owned = nullptr;
    // The object is registered before the name is requested, so a client that finds the name also
    // finds the object. A failed step skips the later ones and leaves `owned` null.
    if (node != nullptr &&
        g_dbus_connection_register_object(connection, name.path, node->interfaces[0], &vtable,
                                          service, nullptr, &error) != 0)
      owned = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name.name, 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    // An empty string means success; otherwise the text becomes part of the exception.
    started.set_value(owned != nullptr ? "" : error != nullptr ? error->message : "no reason");
    // The connection is released when the lambda ends, so it stays open as long as the loop runs.
    if (owned != nullptr) g_main_loop_run(service->loop);
    g_main_context_pop_thread_default(service->context);
  });
  const std::string failure = outcome.get();
  if (!failure.empty()) {
    // After a failure the thread skips its loop and ends by itself, so this join does not hang.
    service_->thread.join();
    throw std::runtime_error("the idle service did not start: " + failure);
  }
}

FakeSessionBus::~FakeSessionBus() {
  // The service goes first, while its bus still runs.
  service_.reset();
  daemon_.reset();
}

std::vector<std::string> FakeSessionBus::Calls() const {
  std::lock_guard<std::mutex> lock(service_->mutex);
  return service_->calls;
}

}  // namespace lumenpane::test
