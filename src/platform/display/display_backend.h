// Which of the toolkit's display backends runs, and the one thing that differs
// between them for the program: how a top-level window gets its place (how it
// draws is in x11_drawing.h). No other files ask which backend runs.
#pragma once

#include <gtk/gtk.h>

#include <string>

// Lets the toolkit open X11 where an X display is set, else Wayland; a
// GDK_BACKEND set by the user overrides that order. A WAYLAND_DISPLAY that is
// the path of a socket in XDG_RUNTIME_DIR becomes the socket's name there,
// the form WebKit's sandbox understands. Called before the toolkit starts.
void SelectDisplayBackend();

// Why the web process can't reach the display from inside WebKit's sandbox
// (a Wayland socket outside XDG_RUNTIME_DIR); empty when it can.
std::string DisplayOutOfSandboxReach();

// The display that the backend choice tries first (see core/display_name.h).
std::string DisplayToOpen();
// The start-up's reason when no display opens (NoDisplayReason in
// core/display_name.h, from the environment).
std::string NoDisplayReason();

// Has the top-level `window` carry the program's application id on Wayland
// once it is shown, as its window class does on X11, so that the desktop
// finds the program's menu entry and icon for it. (The toolkit would give the
// program's name.)
void NameForCompositor(GtkWindow* window);

// Gives the top-level `window` its place and size, counted from the primary
// display's top left corner. On X11 the window is moved and sized. A Wayland
// client can't place itself: there, a window gets its size where the
// compositor puts it. On either, a window whose place and size are those of
// the primary output is also asked to be full screen on that output (and
// any other not to be), so that no panel of the desktop stays over it.
void PlaceTopLevel(GtkWindow* window, int left, int top, int width, int height);
