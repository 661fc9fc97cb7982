#include "platform/components/timer.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/components/application.h"

namespace {

// Handles events for about `milliseconds`.
void HandleEventsFor(int milliseconds) {
  for (int i = 0; i < milliseconds; ++i) {
    Application.ProcessMessages();
    usleep(1000);
  }
}

TEST(Timer, TicksOnceItHasAHandler) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  HandleEventsFor(50);
  int ticks = 0;
  timer.SetOnTimer([&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  });
  HandleEventsFor(200);
  EXPECT_GT(ticks, 0);
  timer.SetEnabled(false);
  int ticks_when_disabled = ticks;
  HandleEventsFor(100);
  EXPECT_EQ(ticks, ticks_when_disabled);
}

// A tick that handles events sees the next tick nested inside it once the
// interval has passed, and not before: the timer is rearmed before its
// handler runs.
TEST(Timer, NestedTickWaitsForTheInterval) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  int depth = 0, deepest = 0, ticks = 0, nested_at_once = -1, nested_after_wait = -1;
  timer.SetOnTimer([&](TObject*) {
    ++depth;
    ++ticks;
    deepest = std::max(deepest, depth);
    if (depth == 1 && nested_at_once < 0) {
      int before = ticks;
      Application.ProcessMessages();
      nested_at_once = ticks - before;
      usleep(30'000);
      before = ticks;
      Application.ProcessMessages();
      nested_after_wait = ticks - before;
    }
    --depth;
  });
  HandleEventsFor(300);
  EXPECT_EQ(nested_at_once, 0);
  EXPECT_EQ(nested_after_wait, 1);
  EXPECT_EQ(deepest, 2);
}

}  // namespace

namespace {

// While the timer is idle it neither ticks nor wakes the loop; once it is
// not, the next tick comes within the interval.
TEST(Timer, IdleTimerLeavesTicksOut) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  bool idle = true;
  int ticks = 0;
  timer.SetIdleWhile([&] { return idle; });
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  HandleEventsFor(100);
  EXPECT_EQ(ticks, 0);
  // The next wait for events asks again, and then waits for the tick.
  idle = false;
  for (int i = 0; i < 1000 && ticks == 0; ++i) g_main_context_iteration(nullptr, TRUE);
  EXPECT_GT(ticks, 0);
  idle = true;
  int ticks_when_idle = ticks;
  HandleEventsFor(100);
  EXPECT_EQ(ticks, ticks_when_idle);
}

}  // namespace
