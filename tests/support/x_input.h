// Input as a person gives it: key presses and pointer events made by the X
// server itself (XTest), the input focus, and a window manager's close request.
#pragma once

#include <X11/Xlib.h>

#include <chrono>

#include "x_session.h"

namespace lumenpane::test {

// How long a tapped key stays down: about as long as a finger keeps it there.
constexpr std::chrono::milliseconds kTapHold{120};

void PressKey(XSession& session, KeySym key);
void ReleaseKey(XSession& session, KeySym key);
// Presses `key`, holds it for `hold`, releases it.
void TapKey(XSession& session, KeySym key, std::chrono::milliseconds hold = kTapHold);

void MovePointer(XSession& session, int x, int y);
// Presses and releases pointer button `button` where the pointer is.
void Click(XSession& session, unsigned int button = 1);

// Gives `window` the keyboard focus, as a window manager would (there is none).
void FocusWindow(XSession& session, Window window);
// The window manager's close request: a WM_DELETE_WINDOW client message.
void SendDeleteWindow(XSession& session, Window window);

}  // namespace lumenpane::test
