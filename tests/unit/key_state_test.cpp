#include "core/key_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Virtual keys, as the platform maps the key symbols; 0 is a key not watched.
constexpr int kEscape = 0x1B, kF1 = 0x70, kNotWatched = 0;
constexpr unsigned kEscapeCode = 9, kF1Code = 67, kOtherEscapeCode = 200, kLetterCode = 38;

// Each test has a key state and a server clock of its own.
class KeyStateTest : public testing::Test {
 protected:
  // Records an event one millisecond after the previous one.
  void Key(int virtual_key, unsigned keycode, bool pressed) {
    keys_.Record(virtual_key, keycode, pressed, now_ += 1);
  }
  // Records an event at a given time.
  void KeyAt(int virtual_key, unsigned keycode, bool pressed, std::uint32_t time) {
    keys_.Record(virtual_key, keycode, pressed, time);
  }
  bool Down(int virtual_key) const { return keys_.IsDown(virtual_key); }

  KeyState keys_;
  std::uint32_t now_ = 1000;
};

TEST_F(KeyStateTest, FollowsPressAndRelease) {
  EXPECT_FALSE(Down(kEscape));
  Key(kEscape, kEscapeCode, true);
  EXPECT_TRUE(Down(kEscape));
  EXPECT_FALSE(Down(kF1));
  Key(kF1, kF1Code, true);
  EXPECT_TRUE(Down(kF1));
  Key(kEscape, kEscapeCode, false);
  EXPECT_FALSE(Down(kEscape));
  EXPECT_TRUE(Down(kF1));
}

TEST_F(KeyStateTest, RepeatedPressesNeedOneRelease) {
  for (int i = 0; i < 20; ++i) Key(kF1, kF1Code, true);
  Key(kF1, kF1Code, false);
  EXPECT_FALSE(Down(kF1));
}

// The release of a key is matched by the hardware key, whatever symbol the
// release carries, and a second key of the same meaning keeps it down.
TEST_F(KeyStateTest, ReleaseIsMatchedByHardwareKey) {
  Key(kEscape, kEscapeCode, true);
  Key(kEscape, kOtherEscapeCode, true);
  Key(kNotWatched, kEscapeCode, false);
  EXPECT_TRUE(Down(kEscape));
  Key(kEscape, kOtherEscapeCode, false);
  EXPECT_FALSE(Down(kEscape));
}

TEST_F(KeyStateTest, UnwatchedKeysAndUnknownCodesAreIgnored) {
  Key(kNotWatched, kLetterCode, true);
  Key(kEscape, 0, true);
  EXPECT_FALSE(Down(kEscape));
  EXPECT_FALSE(Down(kF1));
  EXPECT_FALSE(Down(kNotWatched));
}

TEST_F(KeyStateTest, LosingTheFocusReleasesEverything) {
  Key(kEscape, kEscapeCode, true);
  Key(kF1, kF1Code, true);
  keys_.ReleaseAll();
  EXPECT_FALSE(Down(kEscape));
  EXPECT_FALSE(Down(kF1));
}

// The web view hands keys the page did not use back to the window, so a
// press can arrive a second time after its release.
TEST_F(KeyStateTest, LateCopiesOfEventsChangeNothing) {
  const std::uint32_t t = 1000;
  KeyAt(kF1, kF1Code, true, t);
  KeyAt(kF1, kF1Code, false, t + 50);
  KeyAt(kF1, kF1Code, true, t);  // the press, handed back
  EXPECT_FALSE(Down(kF1));
  // A tap whose press and release share one millisecond.
  KeyAt(kEscape, kEscapeCode, true, t + 60);
  KeyAt(kEscape, kEscapeCode, false, t + 60);
  KeyAt(kEscape, kEscapeCode, true, t + 60);
  EXPECT_FALSE(Down(kEscape));
  // A release handed back after the next press does not end that press.
  KeyAt(kF1, kF1Code, true, t + 70);
  KeyAt(kF1, kF1Code, false, t + 50);
  EXPECT_TRUE(Down(kF1));
  // Nor does a copy of the earlier press count once the focus has gone.
  keys_.ReleaseAll();
  KeyAt(kF1, kF1Code, true, t + 70);
  EXPECT_FALSE(Down(kF1));
  // The next real press does.
  KeyAt(kF1, kF1Code, true, t + 80);
  EXPECT_TRUE(Down(kF1));
}

// The first event of a key may come at any time of the clock, 0 included.
TEST_F(KeyStateTest, FirstEventAtAnyTimeCounts) {
  for (std::uint32_t time : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    KeyState keys;
    keys.Record(kF1, kF1Code, true, time);
    EXPECT_TRUE(keys.IsDown(kF1)) << time;
    keys.Record(kF1, kF1Code, false, time + 1);
    EXPECT_FALSE(keys.IsDown(kF1)) << time;
  }
}

TEST_F(KeyStateTest, ServerClockWrapKeepsTheOrder) {
  KeyAt(kF1, kF1Code, true, 0xFFFFFFF0u);
  KeyAt(kF1, kF1Code, false, 0x00000010u);
  KeyAt(kF1, kF1Code, true, 0xFFFFFFF0u);
  EXPECT_FALSE(Down(kF1));
  KeyAt(kF1, kF1Code, true, 0x00000020u);
  EXPECT_TRUE(Down(kF1));
}

// More keys than slots: released keys give up their slots to new ones.
TEST_F(KeyStateTest, ManyKeysReuseTheSlotsOfReleasedOnes) {
  for (unsigned code = 100; code < 140; ++code) {
    Key(kEscape, code, true);
    Key(kEscape, code, false);
  }
  Key(kF1, kF1Code, true);
  EXPECT_TRUE(Down(kF1));
}

// Keys held down keep their slots: a new key finds none, and is not heard.
TEST_F(KeyStateTest, KeysHeldDownKeepTheirSlots) {
  for (unsigned code = 100; code < 108; ++code) Key(kEscape, code, true);
  Key(kF1, kF1Code, true);
  EXPECT_FALSE(Down(kF1));
  Key(kEscape, 100, false);
  Key(kF1, kF1Code, true);
  EXPECT_TRUE(Down(kF1));
}

// A press whose release came before the test counts at that test, once;
// a key held across tests counts as one press, its repeats included.
TEST_F(KeyStateTest, EachPressWaitsForOneTest) {
  struct Row {
    const char* what;
    std::vector<bool> events;  // true a press, false a release, of F1
    bool waiting;
  };
  const Row rows[] = {
      {"no event", {}, false},
      {"a short press, over before the test", {true, false}, true},
      {"a press still held", {true}, true},
      {"a held key's repeats", {true, true, true, true}, true},
      {"two short presses", {true, false, true, false}, true},
      {"a release alone", {false}, false},
  };
  for (const Row& row : rows) {
    KeyState keys;
    std::uint32_t time = 1000;
    for (bool pressed : row.events) keys.Record(kF1, kF1Code, pressed, ++time);
    EXPECT_EQ(keys.PressWaiting(kF1), row.waiting) << row.what;
    EXPECT_FALSE(keys.PressWaiting(kEscape)) << row.what;
    EXPECT_EQ(keys.TakePress(kF1), row.waiting) << row.what;
    EXPECT_FALSE(keys.PressWaiting(kF1)) << row.what;
    EXPECT_FALSE(keys.TakePress(kF1)) << row.what << ": counted twice";
  }
}

TEST_F(KeyStateTest, AHeldKeyIsNoNewPressAtLaterTests) {
  Key(kEscape, kEscapeCode, true);
  EXPECT_TRUE(keys_.TakePress(kEscape));
  for (int i = 0; i < 5; ++i) Key(kEscape, kEscapeCode, true);  // its repeats
  EXPECT_FALSE(keys_.TakePress(kEscape));
  Key(kEscape, kEscapeCode, false);
  EXPECT_FALSE(keys_.TakePress(kEscape));
  Key(kEscape, kEscapeCode, true);
  EXPECT_TRUE(keys_.TakePress(kEscape)) << "the next press";
}

// Late copies handed back by the web view make no new press; a press heard
// before the focus went still waits; a press of an unwatched key never does.
TEST_F(KeyStateTest, OnlyRealPressesOfWatchedKeysWait) {
  KeyAt(kF1, kF1Code, true, 1000);
  KeyAt(kF1, kF1Code, false, 1050);
  EXPECT_TRUE(keys_.TakePress(kF1));
  KeyAt(kF1, kF1Code, true, 1000);  // the press, handed back
  EXPECT_FALSE(keys_.TakePress(kF1));

  KeyAt(kEscape, kEscapeCode, true, 1100);
  keys_.ReleaseAll();
  EXPECT_FALSE(Down(kEscape));
  EXPECT_TRUE(keys_.TakePress(kEscape));

  Key(kNotWatched, kLetterCode, true);
  Key(kEscape, 0, true);
  for (int key : {kNotWatched, kEscape, kF1, -1, 256}) EXPECT_FALSE(keys_.TakePress(key)) << key;
}

// More keys than slots, each pressed and released before any test: the
// presses still wait, and a key after them is still heard.
TEST_F(KeyStateTest, PressesWaitWhateverHappensToTheSlots) {
  for (unsigned code = 100; code < 140; ++code) {
    Key(kEscape, code, true);
    Key(kEscape, code, false);
  }
  Key(kF1, kF1Code, true);
  Key(kF1, kF1Code, false);
  EXPECT_TRUE(keys_.TakePress(kEscape));
  EXPECT_TRUE(keys_.TakePress(kF1));
}

}  // namespace
