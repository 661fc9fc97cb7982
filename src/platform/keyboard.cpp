#include "platform/keyboard.h"

#include <gdk/gdkkeysyms.h>

#include <array>
#include <cstdint>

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

// The last event of each watched hardware key; a zero keycode marks a free
// slot. Fixed size, so recording a key never allocates.
struct KeyRecord {
  unsigned keycode = 0;
  int virtual_key = 0;
  bool down = false;
  std::uint32_t time = 0;
};
std::array<KeyRecord, 8> key_records;

// `time` comes before `than`, allowing for the server clock's wrap.
bool Before(std::uint32_t time, std::uint32_t than) {
  return static_cast<std::int32_t>(time - than) < 0;
}

// A copy handed back late: a press no newer than the key's release, or a
// release older than its press.
bool IsStale(const KeyRecord& record, bool pressed, std::uint32_t time) {
  if (pressed) return !record.down && !Before(record.time, time);
  return record.down && Before(time, record.time);
}

// The key's own record; else a free slot; else the released key heard of
// longest ago; nullptr when every slot holds a key that is down.
KeyRecord* SlotFor(unsigned keycode) {
  KeyRecord* reusable = nullptr;
  for (KeyRecord& record : key_records) {
    if (record.keycode == keycode) return &record;
    if (record.keycode == 0) {
      if (reusable == nullptr || reusable->keycode != 0) reusable = &record;
    } else if (!record.down && (reusable == nullptr ||
                                (reusable->keycode != 0 && Before(record.time, reusable->time)))) {
      reusable = &record;
    }
  }
  return reusable;
}

}  // namespace

short GetKeyState(int virtual_key) {
  for (const KeyRecord& record : key_records)
    if (record.down && record.virtual_key == virtual_key) return static_cast<short>(0xFF80);
  return 0;
}

void RecordKeyEvent(unsigned keyval, unsigned keycode, bool pressed, unsigned time) {
  if (keycode == 0) return;
  int virtual_key = VirtualKeyOf(keyval);
  KeyRecord* record = SlotFor(keycode);
  if (record == nullptr) return;
  if (record->keycode != keycode) {
    // A key not seen before: only a press of a watched key is worth a slot.
    if (!pressed || virtual_key == 0) return;
    *record = {keycode, virtual_key, false, time};
  } else if (IsStale(*record, pressed, time)) {
    return;
  }
  // A release may carry another symbol than its press; the press decides.
  if (pressed && virtual_key != 0) record->virtual_key = virtual_key;
  record->down = pressed;
  record->time = time;
}

void ReleaseAllKeys() {
  // The times stay: a late copy of an earlier press must not count later.
  for (KeyRecord& record : key_records) record.down = false;
}
