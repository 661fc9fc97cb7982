// The display that the program tries to open, named in the message when none
// opens.
#pragma once

#include <string>

// The display that the backend choice tries first: DISPLAY for X11;
// WAYLAND_DISPLAY, or the Wayland default "wayland-0", for Wayland. X11 is
// tried first where DISPLAY is set, unless the first backend that GDK_BACKEND
// lists says otherwise. The arguments are the environment's values of
// GDK_BACKEND, DISPLAY and WAYLAND_DISPLAY, nullptr when unset.
std::string DisplayToOpen(const char* gdk_backend, const char* display,
                          const char* wayland_display);
