// Asks a Wayland compositor not to go idle (blank, lock or power the output
// down) while a window is visible, through the idle-inhibit protocol where
// the compositor offers it.
#pragma once

#include "system/callback.h"

typedef struct _GtkWidget GtkWidget;
struct wl_event_queue;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

class IdleInhibitor {
 public:
  // For the top-level `window` on a Wayland display: the inhibition starts
  // now if the window is mapped, else when it is. Without the protocol
  // nothing is asked.
  explicit IdleInhibitor(GtkWidget* window);
  ~IdleInhibitor();
  IdleInhibitor(const IdleInhibitor&) = delete;
  IdleInhibitor& operator=(const IdleInhibitor&) = delete;

 private:
  void Inhibit();

  GtkWidget* window_;
  // The program's own queue for the protocol's objects, so that finding the
  // protocol dispatches none of the toolkit's events.
  wl_event_queue* queue_ = nullptr;
  zwp_idle_inhibit_manager_v1* manager_ = nullptr;
  zwp_idle_inhibitor_v1* inhibitor_ = nullptr;
  SignalConnection map_watch_;
};
