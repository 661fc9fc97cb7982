// Running a message box until it is answered.
#pragma once

#include <csignal>

typedef struct _GtkWidget GtkWidget;

// The signals by which the system asks the program to close.
inline constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Shows the dialog `box` and handles events until it is answered. When the
// system asks the program to close meanwhile (SIGTERM, SIGINT or SIGHUP), the
// box goes as if answered; the request then takes its usual course. Inside a
// screen saver's window, the box shows in that window's middle.
void RunMessageBox(GtkWidget* box);
