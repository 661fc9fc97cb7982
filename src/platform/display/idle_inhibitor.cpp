/*
 * Keeps the screen from going idle while the window is shown, by asking the Wayland compositor
 * through its idle-inhibit protocol. The constructor binds the compositor's manager object on an
 * event queue of its own, then makes the inhibitor at once for a mapped window, else from the
 * "map" signal. The destructor gives both back.
 */
#include "platform/display/idle_inhibitor.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <wayland-client.h>

#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace {

// noexcept: the compositor's listener is a C callback that fails in nothing.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t) noexcept {
  if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) != 0) return;
  *static_cast<zwp_idle_inhibit_manager_v1**>(data) = static_cast<zwp_idle_inhibit_manager_v1*>(
      wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

// Must exist though empty: libwayland aborts on an event whose handler is null.
void OnGlobalRemoved(void*, wl_registry*, uint32_t) noexcept {}

constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

}  // namespace

IdleInhibitor::IdleInhibitor(GtkWidget* window) : window_(window) {
  wl_display* display = gdk_wayland_display_get_wl_display(gtk_widget_get_display(window));
  queue_ = wl_display_create_queue(display);
  // The registry inherits its queue from the wrapper, so its events reach queue_ from the first,
  // while the toolkit's display keeps its own queue.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(registry, &kRegistryListener, static_cast<void*>(&manager_));
  // Blocks until the compositor has listed its globals; OnGlobal runs in here and fills manager_,
  // which stays null without the protocol.
  wl_display_roundtrip_queue(display, queue_);
  wl_registry_destroy(registry);
  if (manager_ == nullptr) return;
  if (gtk_widget_get_mapped(window_)) {
    Inhibit();
  } else {
    map_watch_ = SignalConnection(
        window_, Connect<void(GtkWidget*)>(window_, "map", [this](GtkWidget*) { Inhibit(); }));
  }
}

IdleInhibitor::~IdleInhibitor() {
  map_watch_.Disconnect();
  if (inhibitor_ != nullptr) zwp_idle_inhibitor_v1_destroy(inhibitor_);
  if (manager_ != nullptr) zwp_idle_inhibit_manager_v1_destroy(manager_);
  wl_display_flush(gdk_wayland_display_get_wl_display(gtk_widget_get_display(window_)));
  // Last, since the manager and the inhibitor made from it are attached to this queue.
  wl_event_queue_destroy(queue_);
}

void IdleInhibitor::Inhibit() {
  if (inhibitor_ != nullptr) return;
  GdkWindow* own = gtk_widget_get_window(window_);
  wl_surface* surface = own != nullptr ? gdk_wayland_window_get_wl_surface(own) : nullptr;
  if (surface == nullptr) return;
  inhibitor_ = zwp_idle_inhibit_manager_v1_create_inhibitor(manager_, surface);
  // Requests are only buffered until a flush.
  wl_display_flush(gdk_wayland_display_get_wl_display(gtk_widget_get_display(window_)));
}
