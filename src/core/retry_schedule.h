// When to try again to show the page after it failed: one schedule for every
// kind of failure, and the other time limits of the page's recovery, as one
// table that a test may scale down. Pure logic: the caller passes the time.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

using RecoveryClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct RecoveryTimes {
  // The n-th failure in a row waits the n-th step; the last step repeats.
  std::vector<milliseconds> retry_steps;
  // A page that has loaded and then stayed up this long starts the count anew.
  milliseconds settle;
  // A web process that has not answered for this long is ended.
  milliseconds unresponsive;
  // How often a shown page's web process is asked whether it still answers.
  milliseconds probe_interval;
  // A main-frame load with no answer for this long, or whose answer has
  // begun and then sent no byte for this long, counts as failed.
  milliseconds no_response;
  // Waits of this long and longer are spread by up to a tenth either way.
  milliseconds spread_from;
  // While the next try is further away than this, the server is checked
  // lightly every check interval.
  milliseconds server_check_from;
  milliseconds server_check_interval;
};

// The times the program uses: 1 s, 5 s, 30 s, 1 min, 5 min, 10 min, then
// every 30 min; 60 s up to settle; 30 s unanswered; asked every 10 s; 45 s
// without an answer or a byte; spread from 5 min; the server checked every
// 10 s while the next try is more than 30 s away.
const RecoveryTimes& DefaultRecoveryTimes();

// The shortest that scaling makes the unresponsive and no-response limits.
inline constexpr milliseconds kLeastScaledLimit{10'000};

// `times` with every duration multiplied by `scale` (at least 1 ms each),
// except that the unresponsive and no-response limits stay at least
// kLeastScaledLimit (or their own value when that is shorter).
RecoveryTimes ScaledRecoveryTimes(const RecoveryTimes& times, double scale);

// The scale named by the test-only variable's `value`: a number above 0 and
// at most 1; anything else (or no value) means 1.
double ParseRecoveryTimeScale(const char* value);

// The steps of waiting: how long the wait after each failure in a row is.
// The caller owns the time the next try is due.
class RetrySchedule {
 public:
  explicit RetrySchedule(std::vector<milliseconds> steps, milliseconds settle);

  // A failure at `now`: the step to wait before the next try.
  milliseconds Failed(RecoveryClock::time_point now);
  // A load succeeded at `now`; once it has stayed up `settle`, the next
  // failure counts as the first again.
  void Succeeded(RecoveryClock::time_point now);

 private:
  std::vector<milliseconds> steps_;
  milliseconds settle_;
  int failures_ = 0;
  std::optional<RecoveryClock::time_point> up_since_;
};
