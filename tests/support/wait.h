// Polling a condition until it holds or a deadline passes.
#pragma once

#include <chrono>
#include <thread>

namespace lumenpane::test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous deadlines: a loaded machine may be slow, never this slow.
constexpr milliseconds kStartDeadline = seconds(20);
constexpr milliseconds kExitDeadline = seconds(15);
constexpr milliseconds kPollInterval = milliseconds(20);

// Calls `condition` until it returns true (then returns true) or `timeout`
// has passed (then returns false). The condition is checked at least once.
template <class Condition>
bool WaitUntil(Condition&& condition, milliseconds timeout, milliseconds interval = kPollInterval) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
}

// Seconds from `since` to now.
inline double SecondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace lumenpane::test
