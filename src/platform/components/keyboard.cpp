#include "platform/components/keyboard.h"

#include <gdk/gdkkeysyms.h>

#include "core/key_state.h"

namespace {

struct KeyMapping {
  unsigned keyval;
  int virtual_key;
};

// The keys the program watches.
constexpr KeyMapping kKeyMap[] = {
    {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_F1, VK_F1},
};

int VirtualKeyOf(unsigned keyval) {
  for (const KeyMapping& mapping : kKeyMap)
    if (mapping.keyval == keyval) return mapping.virtual_key;
  return 0;
}

// Global because GetKeyState answers for the user-interface thread, of which
// the process has one: every window's key events are recorded here.
KeyState thread_keys;

}  // namespace

short GetKeyState(int virtual_key) {
  return thread_keys.IsDown(virtual_key) ? static_cast<short>(0xFF80) : 0;
}

bool TakeKeyPress(int virtual_key) {
  return thread_keys.TakePress(virtual_key);
}

bool KeyPressWaiting(int virtual_key) {
  return thread_keys.PressWaiting(virtual_key);
}

void RecordKeyEvent(unsigned keyval, unsigned keycode, bool pressed, unsigned time) {
  thread_keys.Record(VirtualKeyOf(keyval), keycode, pressed, time);
}

void ReleaseAllKeys() {
  thread_keys.ReleaseAll();
}
