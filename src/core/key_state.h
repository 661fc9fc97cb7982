// Which watched keys are down, as of the last key events recorded: a press
// or release of a hardware key, with the server's time of the event; and
// which were pressed since they were last tested, so that a press whose
// release came before the test is not lost.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

class KeyState {
 public:
  // Records an event of hardware key `keycode`, which means `virtual_key`
  // (0: a key not watched), at `time` milliseconds of the server's clock. A
  // keycode of 0 names no key and changes nothing. An event older than the
  // last one recorded for the same key is a copy handed back late (the web
  // view returns the keys that the page did not use) and changes nothing.
  void Record(int virtual_key, unsigned keycode, bool pressed, std::uint32_t time);
  // A key meaning `virtual_key` is down.
  bool IsDown(int virtual_key) const;
  // A key meaning `virtual_key` went down since the last TakePress of it: a
  // press of a key that was up (a held key's repeats are no new press).
  bool PressWaiting(int virtual_key) const;
  // PressWaiting, and the press is then spent: true once for each stretch
  // of presses between two calls. Virtual keys outside 1 to 255 never wait.
  bool TakePress(int virtual_key);
  // Takes every key as released: their releases will not be heard. Presses
  // already heard still wait to be taken.
  void ReleaseAll();

 private:
  // The last event of one hardware key; a zero keycode marks a free slot.
  struct KeyRecord {
    unsigned keycode = 0;
    int virtual_key = 0;
    bool down = false;
    std::uint32_t time = 0;
  };
  static bool IsStale(const KeyRecord& record, bool pressed, std::uint32_t time);
  KeyRecord* SlotFor(unsigned keycode);

  // Fixed size, so recording a key never allocates.
  std::array<KeyRecord, 8> records_{};
  // By virtual key: a press not yet taken.
  std::bitset<256> presses_waiting_;
};
