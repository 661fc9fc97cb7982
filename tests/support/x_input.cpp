/*
 * Sends keyboard, pointer, focus and close requests over the session's X connection. Key functions
 * go through FakeKey, which turns the symbol into a key code first. An XSync ends each request, so
 * the server has handled it before the function returns and nothing waits in Xlib's buffer while a
 * caller sleeps.
 */
#include "x_input.h"

#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace lumenpane::test {

namespace {

// Finds the key only and presses no modifier: for a symbol on a shifted level, the caller must
// hold Shift itself.
KeyCode CodeOf(XSession& session, KeySym key) {
  KeyCode code = XKeysymToKeycode(session.display(), key);
  if (code == 0) throw std::runtime_error("no key code for key symbol " + std::to_string(key));
  return code;
}

void FakeKey(XSession& session, KeySym key, bool down) {
  XTestFakeKeyEvent(session.display(), CodeOf(session, key), down ? True : False, CurrentTime);
  XSync(session.display(), False);
}

}  // namespace

void PressKey(XSession& session, KeySym key) {
  FakeKey(session, key, true);
}

void ReleaseKey(XSession& session, KeySym key) {
  FakeKey(session, key, false);
}

void TapKey(XSession& session, KeySym key, std::chrono::milliseconds hold) {
  PressKey(session, key);
  std::this_thread::sleep_for(hold);
  ReleaseKey(session, key);
}

void MovePointer(XSession& session, int x, int y) {
  // Screen -1 is the one the pointer is on; x and y are absolute there.
  XTestFakeMotionEvent(session.display(), -1, x, y, CurrentTime);
  XSync(session.display(), False);
}

void Click(XSession& session, unsigned int button) {
  XTestFakeButtonEvent(session.display(), button, True, CurrentTime);
  XSync(session.display(), False);
  std::this_thread::sleep_for(kTapHold);
  XTestFakeButtonEvent(session.display(), button, False, CurrentTime);
  XSync(session.display(), False);
}

void FocusWindow(XSession& session, Window window) {
  // If the window later stops being viewable, focus falls back to whatever window the pointer is
  // in.
  XSetInputFocus(session.display(), window, RevertToPointerRoot, CurrentTime);
  XSync(session.display(), False);
}

void SendDeleteWindow(XSession& session, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = session.AtomNamed("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(session.AtomNamed("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window, whatever events it selected.
  XSendEvent(session.display(), window, False, NoEventMask, &event);
  XSync(session.display(), False);
}

}  // namespace lumenpane::test
