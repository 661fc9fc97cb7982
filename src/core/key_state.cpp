#include "core/key_state.h"

namespace {

bool IsVirtualKey(int virtual_key) {
  return virtual_key > 0 && virtual_key < 256;
}

// `time` comes before `than`, allowing for the server clock's wrap.
bool Before(std::uint32_t time, std::uint32_t than) {
  return static_cast<std::int32_t>(time - than) < 0;
}

}  // namespace

// A copy handed back late: a press no newer than the key's release, or a
// release older than its press.
bool KeyState::IsStale(const KeyRecord& record, bool pressed, std::uint32_t time) {
  if (pressed) return !record.down && !Before(record.time, time);
  return record.down && Before(time, record.time);
}

// The key's own record; else a free slot; else the released key heard of
// longest ago; nullptr when every slot holds a key that is down.
KeyState::KeyRecord* KeyState::SlotFor(unsigned keycode) {
  KeyRecord* reusable = nullptr;
  for (KeyRecord& record : records_) {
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

bool KeyState::IsDown(int virtual_key) const {
  for (const KeyRecord& record : records_)
    if (record.down && record.virtual_key == virtual_key) return true;
  return false;
}

void KeyState::Record(int virtual_key, unsigned keycode, bool pressed, std::uint32_t time) {
  if (keycode == 0) return;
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
  if (pressed && !record->down && IsVirtualKey(record->virtual_key))
    presses_waiting_.set(static_cast<std::size_t>(record->virtual_key));
  record->down = pressed;
  record->time = time;
}

bool KeyState::PressWaiting(int virtual_key) const {
  return IsVirtualKey(virtual_key) && presses_waiting_.test(static_cast<std::size_t>(virtual_key));
}

bool KeyState::TakePress(int virtual_key) {
  if (!PressWaiting(virtual_key)) return false;
  presses_waiting_.reset(static_cast<std::size_t>(virtual_key));
  return true;
}

void KeyState::ReleaseAll() {
  // The times stay: a late copy of an earlier press must not count later.
  for (KeyRecord& record : records_) record.down = false;
}
