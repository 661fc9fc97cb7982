/*
 * Holds the default durations, scales them, and picks the wait after each failure. RetrySchedule
 * goes through its steps, repeating the last, and starts over when a failure comes at least
 * settle_ after the success kept in up_since_.
 */
#include "core/retry_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace std::chrono_literals;

const RecoveryTimes& DefaultRecoveryTimes() {
  static const RecoveryTimes times{
      .retry_steps = {1s, 5s, 30s, 1min, 5min, 10min, 30min},
      .settle = 60s,
      .unresponsive = 30s,
      .probe_interval = 10s,
      .no_response = 45s,
      .spread_from = 5min,
      .server_check_from = 30s,
      .server_check_interval = 10s,
  };
  return times;
}

// The floor for the two answer limits is itself capped by the unscaled limit, so it never lifts
// one above its original value.
RecoveryTimes ScaledRecoveryTimes(const RecoveryTimes& times, double scale) {
  auto scaled = [scale](milliseconds duration) {
    return std::max(1ms, milliseconds(std::llround(static_cast<double>(duration.count()) * scale)));
  };
  RecoveryTimes result = times;
  for (milliseconds& step : result.retry_steps) step = scaled(step);
  for (milliseconds* limit :
       {&result.settle, &result.unresponsive, &result.probe_interval, &result.no_response,
        &result.spread_from, &result.server_check_from, &result.server_check_interval})
    *limit = scaled(*limit);
  // How soon the page's processes answer is the machine's speed, not the
  // test's: a loaded machine's starting ones may not for some seconds.
  for (auto limit : {&RecoveryTimes::unresponsive, &RecoveryTimes::no_response})
    result.*limit = std::max(result.*limit, std::min(times.*limit, kLeastScaledLimit));
  return result;
}

double ParseRecoveryTimeScale(const char* value) {
  if (value == nullptr || *value == '\0') return 1.0;
  char* end = nullptr;
  const double scale = std::strtod(value, &end);
  // Text without a number leaves end at its beginning and is refused here; the negated comparison
  // refuses NaN too.
  if (*end != '\0' || !(scale > 0.0) || scale > 1.0) return 1.0;
  return scale;
}

RetrySchedule::RetrySchedule(std::vector<milliseconds> steps, milliseconds settle)
    : steps_(std::move(steps)), settle_(settle) {}

milliseconds RetrySchedule::Failed(RecoveryClock::time_point now) {
  const bool settled = up_since_ && now - *up_since_ >= settle_;
  failures_ = (settled ? 0 : failures_) + 1;
  up_since_.reset();
  // steps_ must not be empty, or the subtraction wraps. With the default steps the third failure
  // in a row gives index 2, 30 s, and from the seventh on it stays at 30 min.
  const std::size_t step = std::min<std::size_t>(failures_, steps_.size()) - 1;
  return steps_[step];
}

void RetrySchedule::Succeeded(RecoveryClock::time_point now) {
  // Later successes keep the first time, so a page that loads another by itself does not begin its
  // settling again.
  if (!up_since_) up_since_ = now;
}
