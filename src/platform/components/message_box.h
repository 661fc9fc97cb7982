// The error box, and running a message box until it is answered.
#pragma once

#include <csignal>
#include <string>

typedef struct _GtkWidget GtkWidget;

// The signals by which the system asks the program to close.
inline constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Shows the dialog `box` and handles events until it is answered. When the
// system asks the program to close meanwhile (SIGTERM, SIGINT or SIGHUP), the
// box goes as if answered; the request then takes its usual course. Inside a
// screen saver's window, the box shows in that window's middle.
void RunMessageBox(GtkWidget* box);

// Shows the error box and returns when it has been answered: a modal box
// titled `caption` with `text`, the icon theme's error icon ("dialog-error")
// and an OK button. Over `parent` when one is given; with none it is kept
// above other windows. It shows in the middle of the primary display, also
// where no window manager places it. Does nothing without a display.
void ShowErrorBox(const std::string& caption, const std::string& text, GtkWidget* parent);
