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
  for (const Case& c : cases) {
    signals_handled = 0;
    std::atomic<bool> done{false};
    std::thread sender([&] {
      while (c.signal_every_ms > 0 && !done) {
        std::this_thread::sleep_for(milliseconds(c.signal_every_ms));
        if (!done) pthread_kill(sleeper, SIGUSR1);
      }
    });
    const Clock::time_point start = Clock::now();
    Sleep(c.sleep_ms);
    const Clock::duration slept = Clock::now() - start;
    done = true;
    sender.join();
    EXPECT_GE(slept, milliseconds(c.sleep_ms))
        << c.sleep_ms << " ms with a signal every " << c.signal_every_ms << " ms";
    // How many arrive depends on the machine's load; one is enough to have
    // cut a plain sleep short.
    if (c.signal_every_ms > 0) {
      EXPECT_GE(signals_handled.load(), 1) << "no signal reached the sleeping thread";
    }
  }
}

}  // namespace
