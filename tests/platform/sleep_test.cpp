#include "system/sleep.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::atomic<int> signals_handled{0};

void CountSignal(int) {
  signals_handled.fetch_add(1);
}

// A handler without SA_RESTART, as GLib installs its own: each signal cuts a
// plain sleep short.
class SleepUnderSignals : public testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action{};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old_action_), 0);
    signals_handled = 0;
  }
  void TearDown() override { sigaction(SIGUSR1, &old_action_, nullptr); }

  struct sigaction old_action_{};
};

TEST_F(SleepUnderSignals, LastsItsFullTimeWhateverSignalsArrive) {
  struct Case {
    unsigned sleep_ms;
    int signal_every_ms;  // 0: no signal
  };
  const Case cases[] = {{250, 0}, {250, 5}, {250, 120}, {1, 0}, {1000, 30}};
  const pthread_t sleeper = pthread_self();
  // On a loaded machine the sender may wake only after a sleep has ended: a
  // case is tried again until a signal came within the sleep, which proves
  // that the sleep went on after it.
  constexpr int kTries = 20;
  for (const Case& c : cases) {
    int signals_within = 0;
    for (int attempt = 0; attempt < kTries && (attempt == 0 || signals_within == 0); ++attempt) {
      std::atomic<bool> done{false};
      std::thread sender([&] {
        while (c.signal_every_ms > 0 && !done) {
          std::this_thread::sleep_for(milliseconds(c.signal_every_ms));
          if (!done) pthread_kill(sleeper, SIGUSR1);
        }
      });
      const int before = signals_handled.load();
      const Clock::time_point start = Clock::now();
      Sleep(c.sleep_ms);
      const Clock::duration slept = Clock::now() - start;
      // The handler runs on this thread: what came meanwhile came within the sleep.
      signals_within = signals_handled.load() - before;
      done = true;
      sender.join();
      EXPECT_GE(slept, milliseconds(c.sleep_ms))
          << c.sleep_ms << " ms with a signal every " << c.signal_every_ms << " ms";
      if (c.signal_every_ms == 0) break;
    }
    if (c.signal_every_ms > 0) {
      EXPECT_GE(signals_within, 1) << "no signal reached the sleeping thread in " << kTries
                                   << " sleeps of " << c.sleep_ms << " ms";
    }
  }
}

}  // namespace
