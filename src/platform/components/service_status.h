// What the service manager that started the program (systemd, for the user
// unit of Type=notify) hears of it, in step with the screen:
// - "READY=1" once, when the main window has shown and the first page, the
//   waiting screen or an error box (a start page that can't be read) is on
//   it;
// - "STATUS=" in a few words: "Showing ADDRESS", or "Waiting: REASON. Next
//   try at 14:05:09 (in 30 s).", or "Failed: TEXT" for an error box; every
//   address as the lines write it, its secrets hidden;
// - "WATCHDOG=1" from the main loop at half the interval it asks for, so a
//   main loop that hangs sends none;
// - "STOPPING=1" on the way out.
// Where no service manager asked (NOTIFY_SOCKET unset), nothing is sent.
#pragma once

#include <string>

#include "core/recovery_text.h"

// The main window has shown and the main loop is about to run: "READY=1"
// may go, and the watchdog's keep-alives start. Later calls do nothing.
void ServiceMainLoopStarts();

// The page at `address` (the start address or where it led, secrets and all:
// they are hidden here) has loaded in the shown view.
void ServicePageShown(const std::string& address);

// The shown view's waiting screen shows `text`.
void ServiceWaiting(const WaitingScreenText& text);

// A failure while running is shown in an error box saying `text` (a start
// page that can't be read): the window is on screen, with no page to come.
void ServiceFailureShown(const std::string& text);

// The program is on its way out: "STOPPING=1", and no keep-alive after it.
// Later calls do nothing.
void ServiceStopping();
