#include "platform/keyboard.h"

#include <gdk/gdkkeysyms.h>

#include <array>
#include <utility>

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

// Hardware key codes of the watched keys that are down; 0 marks a free slot.
// Fixed size, so recording a key never allocates.
struct DownKey {
  unsigned keycode = 0;
  int virtual_key = 0;
};
std::array<DownKey, 8> down_keys;

}  // namespace

short GetKeyState(int virtual_key) {
  for (const DownKey& key : down_keys)
    if (key.keycode != 0 && key.virtual_key == virtual_key) return static_cast<short>(0xFF80);
  return 0;
}

void RecordKeyEvent(unsigned keyval, unsigned keycode, bool pressed) {
  if (keycode == 0) return;
  if (!pressed) {
    for (DownKey& key : down_keys)
      if (key.keycode == keycode) key = {};
    return;
  }
  int virtual_key = VirtualKeyOf(keyval);
  if (virtual_key == 0) return;
  DownKey* free_slot = nullptr;
  for (DownKey& key : down_keys) {
    if (key.keycode == keycode) return;  // auto-repeat of a key already down
    if (key.keycode == 0 && free_slot == nullptr) free_slot = &key;
  }
  if (free_slot != nullptr) *free_slot = {keycode, virtual_key};
}

void ReleaseAllKeys() {
  down_keys.fill({});
}
