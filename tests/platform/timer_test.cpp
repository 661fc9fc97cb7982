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
// handler runs. The interval is long beside the handler's own steps; a look
// "at once" that a busy machine stalled for half the interval or more proves
// nothing (the next tick may be due by then) and is made again at the next
// tick.
TEST(Timer, NestedTickWaitsForTheInterval) {
  constexpr int kIntervalMs = 200;
  TTimer timer(nullptr);
  timer.SetInterval(kIntervalMs);
  int depth = 0, deepest = 0, ticks = 0, nested_at_once = -1, nested_after_wait = -1;
  int stalled_looks = 0;
  timer.SetOnTimer([&](TObject*) {
    ++depth;
    ++ticks;
    deepest = std::max(deepest, depth);
    if (depth == 1 && nested_at_once < 0) {
      const gint64 began = g_get_monotonic_time();
      int before = ticks;
      Application.ProcessMessages();
      if (g_get_monotonic_time() - began >= kIntervalMs * G_TIME_SPAN_MILLISECOND / 2) {
        ++stalled_looks;
      } else {
        nested_at_once = ticks - before;
        usleep((kIntervalMs + 30) * 1000);
        before = ticks;
        Application.ProcessMessages();
        nested_after_wait = ticks - before;
      }
    }
    --depth;
  });
  const gint64 deadline = g_get_monotonic_time() + 30 * G_TIME_SPAN_SECOND;
  while (nested_after_wait < 0 && g_get_monotonic_time() < deadline) HandleEventsFor(10);
  EXPECT_EQ(nested_at_once, 0) << stalled_looks << " looks stalled";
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
