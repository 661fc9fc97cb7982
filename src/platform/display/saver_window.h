// Running inside a screen saver's window. xscreensaver, and the screen
// lockers that run its hacks (such as xsecurelock), name the window a hack is
// to draw in by the environment variable XSCREENSAVER_WINDOW. That window
// then plays the part of the primary display: it gives the display's size,
// the main window lies inside it at its top left corner and keeps covering it
// when it changes size, and message boxes show in its middle.
#pragma once

#include <gdk/gdk.h>

#include <optional>

class TForm;
typedef struct _GtkWidget GtkWidget;

// Takes the window that XSCREENSAVER_WINDOW names, when the variable is set
// and not empty. Raises EOSError when it holds no window id, or names a
// window that does not exist. Called once, when the display is open.
void OpenSaverWindow();

// The saver window's area, its size read anew, at (0, 0); nullopt when the
// program has no saver window.
std::optional<GdkRectangle> SaverWindowArea();

// Puts `form`, the main window, inside the saver window, and has it follow the
// saver window's size for as long as it covers it. When the saver takes its
// window away, the program is asked to close. Raises EOSError when the saver
// window has gone. Does nothing without a saver window.
void EmbedInSaverWindow(TForm& form);

// Puts the message box `box` (not yet shown) in the middle of the saver
// window. Does nothing without a saver window.
void PlaceBoxInSaverWindow(GtkWidget* box);
