// The key state of the user-interface thread: a key is down as of the last
// key event that the program's window has taken from the event queue.
#pragma once

constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_F1 = 0x70;

// Bit 0x80 of the result is set while the key with virtual-key code
// `virtual_key` is down.
short GetKeyState(int virtual_key);

// True once for each press of the key since the last call for it, even one
// whose release has been taken from the queue as well (a short press on a
// busy machine); a held key's repeats are no new press.
bool TakeKeyPress(int virtual_key);
// A press of the key waits for TakeKeyPress; it stays waiting.
bool KeyPressWaiting(int virtual_key);

// Records a key event: `keyval` is the toolkit's key symbol, `keycode` the
// hardware key that made it and `time` the server's time of the event in
// milliseconds. An event older than the last one recorded for the same key
// is a copy handed back late (the web view returns the keys that the page
// did not use) and changes nothing.
void RecordKeyEvent(unsigned keyval, unsigned keycode, bool pressed, unsigned time);

// Takes every key as released: the window has lost the focus, so their
// releases will not reach it.
void ReleaseAllKeys();
