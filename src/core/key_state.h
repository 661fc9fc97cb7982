// Which watched keys are down, as of the last key events recorded: a press
// or release of a hardware key, with the server's time of the event.
#pragma once

#include <array>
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
  // Takes every key as released: their releases will not be heard.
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
};
