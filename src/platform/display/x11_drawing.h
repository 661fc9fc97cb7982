// How a top-level window draws on X11, at the least cost to the X server.
// On other backends nothing changes.
#pragma once

#include <gtk/gtk.h>

// Whether the top-level `window` may leave out its own fill where a control
// paints over all of it: on X11, where the fill is one more full-area
// operation of the X server at each frame. Wayland is left as the toolkit
// draws it.
bool CanSkipWindowFill(GtkWidget* window);

// On X11 the toolkit asks at each frame of a window whether the window manager
// syncs frames (_NET_WM_FRAME_DRAWN), and keeps no "no": without a window
// manager each frame reads the root window's _NET_SUPPORTING_WM_CHECK in an X
// round trip. This asks when the top-level `window` is mapped, and while the
// answer is no, again every 15 s (as often as the toolkit rechecks a window
// manager that it found), with the toolkit's frame sync off for the window
// in between. Nothing changes on Wayland.
void AskForFrameSyncSparingly(GtkWindow* window);
