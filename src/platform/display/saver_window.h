// Running inside a screen saver's window. xscreensaver, and the screen
// lockers that run its hacks (such as xsecurelock), name the window a hack is
// to draw in by the environment variable XSCREENSAVER_WINDOW. That window
// then plays the part of the primary display: it gives the display's size,
// the main window lies inside it at its top left corner and keeps covering it
// when it changes size, and message boxes show in its middle.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <optional>

typedef struct _GtkWidget GtkWidget;

// Takes the window that XSCREENSAVER_WINDOW names, when the variable is set
// and not empty. Raises EOSError when it holds no window id, or names a
// window that does not exist. Called once, when the display is open.
void OpenSaverWindow();

// The saver window's area, its size read anew, at (0, 0); nullopt when the
// program has no saver window.
std::optional<GdkRectangle> SaverWindowArea();

// The main window as the saver window holds it: its widget, placed at
// (left, top); `follow_size` is told each change of the saver window's size
// (the old size, then the new, in the toolkit's pixels), and `close` that the
// saver took its window away.
struct SaverWindowGuest {
  GtkWidget* widget = nullptr;
  int left = 0;
  int top = 0;
  std::function<void(int old_width, int old_height, int width, int height)> follow_size;
  std::function<void()> close;
};

// Puts the main window inside the saver window. A change of size that came
// before is told to `guest.follow_size` at once. Raises EOSError when the
// saver window has gone. Does nothing without a saver window.
void EmbedInSaverWindow(SaverWindowGuest guest);

// Puts the message box `box` (not yet shown) in the middle of the saver
// window. Does nothing without a saver window.
void PlaceBoxInSaverWindow(GtkWidget* box);
