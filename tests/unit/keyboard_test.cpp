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
};

TEST_F(KeyState, FollowsPressAndRelease) {
  EXPECT_FALSE(Down(VK_ESCAPE));
  RecordKeyEvent(GDK_KEY_Escape, kEscapeCode, true);
  EXPECT_TRUE(Down(VK_ESCAPE));
  EXPECT_FALSE(Down(VK_F1));
  RecordKeyEvent(GDK_KEY_F1, kF1Code, true);
  EXPECT_TRUE(Down(VK_F1));
  RecordKeyEvent(GDK_KEY_Escape, kEscapeCode, false);
  EXPECT_FALSE(Down(VK_ESCAPE));
  EXPECT_TRUE(Down(VK_F1));
}

TEST_F(KeyState, RepeatedPressesNeedOneRelease) {
  for (int i = 0; i < 20; ++i) RecordKeyEvent(GDK_KEY_F1, kF1Code, true);
  RecordKeyEvent(GDK_KEY_F1, kF1Code, false);
  EXPECT_FALSE(Down(VK_F1));
}

// The release of a key is matched by the hardware key, whatever symbol the
// release carries, and a second key of the same meaning keeps it down.
TEST_F(KeyState, ReleaseIsMatchedByHardwareKey) {
  RecordKeyEvent(GDK_KEY_Escape, kEscapeCode, true);
  RecordKeyEvent(GDK_KEY_Escape, kOtherEscapeCode, true);
  RecordKeyEvent(GDK_KEY_VoidSymbol, kEscapeCode, false);
  EXPECT_TRUE(Down(VK_ESCAPE));
  RecordKeyEvent(GDK_KEY_Escape, kOtherEscapeCode, false);
  EXPECT_FALSE(Down(VK_ESCAPE));
}

TEST_F(KeyState, UnwatchedKeysAndUnknownCodesAreIgnored) {
  RecordKeyEvent(GDK_KEY_a, kLetterCode, true);
  RecordKeyEvent(GDK_KEY_Escape, 0, true);
  EXPECT_FALSE(Down(VK_ESCAPE));
  EXPECT_FALSE(Down(VK_F1));
}

TEST_F(KeyState, LosingTheFocusReleasesEverything) {
  RecordKeyEvent(GDK_KEY_Escape, kEscapeCode, true);
  RecordKeyEvent(GDK_KEY_F1, kF1Code, true);
  ReleaseAllKeys();
  EXPECT_FALSE(Down(VK_ESCAPE));
  EXPECT_FALSE(Down(VK_F1));
}

}  // namespace
