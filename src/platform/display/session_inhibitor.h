// Asks the desktop session not to go idle (blank, lock or power the display
// down) while the page shows, through the services that desktops offer on
// the session bus: org.freedesktop.ScreenSaver (KDE Plasma, Xfce, LXQt,
// xscreensaver's systemd helper) and GNOME's session manager. Nothing is
// asked without a session bus, and no service is started for it.
#pragma once

#include <memory>
#include <thread>

class SessionInhibitor {
 public:
  // `x_window`: the page's X window, which GNOME's session manager is told
  // (0 on Wayland).
  explicit SessionInhibitor(unsigned long x_window);
  // Takes back what was granted.
  ~SessionInhibitor();
  SessionInhibitor(const SessionInhibitor&) = delete;
  SessionInhibitor& operator=(const SessionInhibitor&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::thread asker_;
};
