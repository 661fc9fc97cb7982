// The display that the program tries to open, named in the message when none
// opens, and its Wayland socket as WebKit's sandbox finds it.
#pragma once

#include <optional>
#include <string>

// The display that the backend choice tries first: DISPLAY for X11;
// WAYLAND_DISPLAY, or the Wayland default "wayland-0", for Wayland. X11 is
// tried first where DISPLAY is set, unless the first backend that GDK_BACKEND
// lists says otherwise. The arguments are the environment's values of
// GDK_BACKEND, DISPLAY and WAYLAND_DISPLAY, nullptr when unset.
std::string DisplayToOpen(const char* gdk_backend, const char* display,
                          const char* wayland_display);

// The reason that the start-up gives when no display opens: `Cannot open
// display "NAME"` with DisplayToOpen's name; but where no variable names the
// display that was tried, what is missing: "Cannot open a display: neither
// DISPLAY nor WAYLAND_DISPLAY is set", or, with X11 chosen by GDK_BACKEND,
// "Cannot open a display: DISPLAY is not set". An empty variable counts as
// unset. The arguments are as for DisplayToOpen.
std::string NoDisplayReason(const char* gdk_backend, const char* display,
                            const char* wayland_display);

// The Wayland socket's name inside `runtime_dir` (XDG_RUNTIME_DIR): WebKit's
// sandbox makes only that folder's socket of that name reachable to the web
// process. `wayland_display` is WAYLAND_DISPLAY (nullptr when unset, then
// "wayland-0"): a name is returned as it is, an absolute path as its last
// part when it lies directly in `runtime_dir`. nullopt for a path elsewhere,
// which the sandbox can't reach.
std::optional<std::string> SocketNameInRuntimeDir(const char* wayland_display,
                                                  const std::string& runtime_dir);
