#include "platform/keyboard.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace {

constexpr unsigned kEscapeCode = 9, kF1Code = 67, kOtherEscapeCode = 200, kLetterCode = 38;

bool Down(int virtual_key) {
  return (GetKeyState(virtual_key) & 0x80) == 0x80;
}

class KeyState : public testing::Test {
 protected:
  void SetUp() override { ReleaseAllKeys(); }
  void TearDown() override { ReleaseAllKeys(); }

  // Records an event one millisecond after the previous one.
  static void Key(unsigned keyval, unsigned keycode, bool pressed) {
    RecordKeyEvent(keyval, keycode, pressed, now_ += 1);
  }
  // Records an event at a given time.
  static void KeyAt(unsigned keyval, unsigned keycode, bool pressed, unsigned time) {
    RecordKeyEvent(keyval, keycode, pressed, time);
  }

  // Each test starts later than any event of the tests before it.
  static inline unsigned now_ = 1000;
};

TEST_F(KeyState, FollowsPressAndRelease) {
  EXPECT_FALSE(Down(VK_ESCAPE));
  Key(GDK_KEY_Escape, kEscapeCode, true);
  EXPECT_TRUE(Down(VK_ESCAPE));
  EXPECT_FALSE(Down(VK_F1));
  Key(GDK_KEY_F1, kF1Code, true);
  EXPECT_TRUE(Down(VK_F1));
  Key(GDK_KEY_Escape, kEscapeCode, false);
  EXPECT_FALSE(Down(VK_ESCAPE));
  EXPECT_TRUE(Down(VK_F1));
}

TEST_F(KeyState, RepeatedPressesNeedOneRelease) {
  for (int i = 0; i < 20; ++i) Key(GDK_KEY_F1, kF1Code, true);
  Key(GDK_KEY_F1, kF1Code, false);
  EXPECT_FALSE(Down(VK_F1));
}

// The release of a key is matched by the hardware key, whatever symbol the
// release carries, and a second key of the same meaning keeps it down.
TEST_F(KeyState, ReleaseIsMatchedByHardwareKey) {
  Key(GDK_KEY_Escape, kEscapeCode, true);
  Key(GDK_KEY_Escape, kOtherEscapeCode, true);
  Key(GDK_KEY_VoidSymbol, kEscapeCode, false);
  EXPECT_TRUE(Down(VK_ESCAPE));
  Key(GDK_KEY_Escape, kOtherEscapeCode, false);
  EXPECT_FALSE(Down(VK_ESCAPE));
}

TEST_F(KeyState, UnwatchedKeysAndUnknownCodesAreIgnored) {
  Key(GDK_KEY_a, kLetterCode, true);
  Key(GDK_KEY_Escape, 0, true);
  EXPECT_FALSE(Down(VK_ESCAPE));
  EXPECT_FALSE(Down(VK_F1));
}

TEST_F(KeyState, LosingTheFocusReleasesEverything) {
  Key(GDK_KEY_Escape, kEscapeCode, true);
  Key(GDK_KEY_F1, kF1Code, true);
  ReleaseAllKeys();
  EXPECT_FALSE(Down(VK_ESCAPE));
  EXPECT_FALSE(Down(VK_F1));
}

// The web view hands keys the page did not use back to the window, so a
// press can arrive a second time after its release.
TEST_F(KeyState, LateCopiesOfEventsChangeNothing) {
  const unsigned t = now_ += 100;
  KeyAt(GDK_KEY_F1, kF1Code, true, t);
  KeyAt(GDK_KEY_F1, kF1Code, false, t + 50);
  KeyAt(GDK_KEY_F1, kF1Code, true, t);  // the press, handed back
  EXPECT_FALSE(Down(VK_F1));
  // A tap whose press and release share one millisecond.
  KeyAt(GDK_KEY_Escape, kEscapeCode, true, t + 60);
  KeyAt(GDK_KEY_Escape, kEscapeCode, false, t + 60);
  KeyAt(GDK_KEY_Escape, kEscapeCode, true, t + 60);
  EXPECT_FALSE(Down(VK_ESCAPE));
  // A release handed back after the next press does not end that press.
  KeyAt(GDK_KEY_F1, kF1Code, true, t + 70);
  KeyAt(GDK_KEY_F1, kF1Code, false, t + 50);
  EXPECT_TRUE(Down(VK_F1));
  // Nor does a copy of the earlier press count once the focus has gone.
  ReleaseAllKeys();
  KeyAt(GDK_KEY_F1, kF1Code, true, t + 70);
  EXPECT_FALSE(Down(VK_F1));
  // The next real press does.
  KeyAt(GDK_KEY_F1, kF1Code, true, t + 80);
  EXPECT_TRUE(Down(VK_F1));
}

TEST_F(KeyState, ServerClockWrapKeepsTheOrder) {
  KeyAt(GDK_KEY_F1, kF1Code, true, 0xFFFFFFF0u);
  KeyAt(GDK_KEY_F1, kF1Code, false, 0x00000010u);
  KeyAt(GDK_KEY_F1, kF1Code, true, 0xFFFFFFF0u);
  EXPECT_FALSE(Down(VK_F1));
  KeyAt(GDK_KEY_F1, kF1Code, true, 0x00000020u);
  EXPECT_TRUE(Down(VK_F1));
  ReleaseAllKeys();
}

// More keys than slots: released keys give up their slots to new ones.
TEST_F(KeyState, ManyKeysReuseTheSlotsOfReleasedOnes) {
  for (unsigned code = 100; code < 140; ++code) {
    Key(GDK_KEY_Escape, code, true);
    Key(GDK_KEY_Escape, code, false);
  }
  Key(GDK_KEY_F1, kF1Code, true);
  EXPECT_TRUE(Down(VK_F1));
}

}  // namespace
