#include "platform/components/keyboard.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace {

bool Down(int virtual_key) {
  return (GetKeyState(virtual_key) & 0x80) == 0x80;
}

// The toolkit's key symbols, as the key state hears of them. Each row uses a
// hardware key that no other test presses, so earlier events never matter.
TEST(KeyboardMapping, WatchesEscapeAndF1Only) {
  const struct {
    unsigned keyval;
    unsigned keycode;
    bool escape_down;
    bool f1_down;
  } rows[] = {
      {GDK_KEY_Escape, 241, true, false},
      {GDK_KEY_F1, 242, false, true},
      {GDK_KEY_a, 243, false, false},
      {GDK_KEY_F2, 244, false, false},
  };
  for (const auto& row : rows) {
    ReleaseAllKeys();
    RecordKeyEvent(row.keyval, row.keycode, true, 1000);
    EXPECT_EQ(Down(VK_ESCAPE), row.escape_down) << row.keyval;
    EXPECT_EQ(Down(VK_F1), row.f1_down) << row.keyval;
    RecordKeyEvent(row.keyval, row.keycode, false, 1001);
    EXPECT_FALSE(Down(VK_ESCAPE) || Down(VK_F1)) << row.keyval;
  }
}

}  // namespace
