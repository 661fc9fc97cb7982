// The key state of the user-interface thread: a key is down as of the last
// key event that the program's window has taken from the event queue.
#pragma once

constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_F1 = 0x70;

// Bit 0x80 of the result is set while the key with virtual-key code
// `virtual_key` is down.
short GetKeyState(int virtual_key);

// Records a key event: `keyval` is the toolkit's key symbol and `keycode`
// the hardware key that made it.
void RecordKeyEvent(unsigned keyval, unsigned keycode, bool pressed);

// Forgets every key that is down: the window has lost the focus, so their
// releases will not reach it.
void ReleaseAllKeys();
