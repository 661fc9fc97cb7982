// The retry schedule on a clock of the test's own: its steps, the fresh count
// once a page has stayed up, and the table of times scaled for tests.
#include "core/retry_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using TimePoint = RecoveryClock::time_point;

class RetryScheduleTest : public ::testing::Test {
 protected:
  RetrySchedule schedule_{DefaultRecoveryTimes().retry_steps, DefaultRecoveryTimes().settle};
  TimePoint now_{};

  // A failure now; the clock then moves on to the try it asks for.
  milliseconds FailAndWait() {
    const milliseconds wait = schedule_.Failed(now_);
    now_ += wait;
    return wait;
  }
};

TEST_F(RetryScheduleTest, WaitsEachStepInTurnThenEveryHalfHourForGood) {
  const std::vector<milliseconds> expected = {1s,    5s,    30s,   1min,  5min,
                                              10min, 30min, 30min, 30min, 30min};
  std::vector<milliseconds> waits;
  for (std::size_t failure = 0; failure < expected.size(); ++failure)
    waits.push_back(FailAndWait());
  EXPECT_EQ(waits, expected);
}

TEST_F(RetryScheduleTest, StartsAgainFromTheFirstStepOnceThePageStayedUpAMinute) {
  FailAndWait();
  FailAndWait();
  FailAndWait();
  schedule_.Succeeded(now_);
  now_ += 60s;
  EXPECT_EQ(FailAndWait(), 1s);
  EXPECT_EQ(FailAndWait(), 5s);
}

TEST_F(RetryScheduleTest, APageThatFailsSoonAfterLoadingGoesOnWithTheNextStep) {
  FailAndWait();
  FailAndWait();
  schedule_.Succeeded(now_);
  now_ += 59s;
  EXPECT_EQ(FailAndWait(), 30s);
  // Loads that come and go quickly never bring the count down.
  for (int round = 0; round < 4; ++round) {
    schedule_.Succeeded(now_);
    now_ += 10s;
    FailAndWait();
  }
  EXPECT_EQ(FailAndWait(), 30min);
}

TEST_F(RetryScheduleTest, TheTimeUpCountsFromTheFirstSuccessOfARun) {
  FailAndWait();
  schedule_.Succeeded(now_);
  now_ += 40s;
  schedule_.Succeeded(now_);  // Another page of the same run has loaded.
  now_ += 20s;
  EXPECT_EQ(FailAndWait(), 1s);
}

TEST(RecoveryTimes, ScaleEveryTimeAlikeAndNeverToZero) {
  const RecoveryTimes tenth = ScaledRecoveryTimes(DefaultRecoveryTimes(), 0.1);
  EXPECT_EQ(tenth.retry_steps, (std::vector<milliseconds>{100ms, 500ms, 3s, 6s, 30s, 1min, 3min}));
  EXPECT_EQ(tenth.settle, 6s);
  // Not scaled below the time a loaded machine's web process may need.
  EXPECT_EQ(tenth.unresponsive, 10s);
  EXPECT_EQ(tenth.probe_interval, 1s);
  EXPECT_EQ(tenth.no_response, 10s);
  EXPECT_EQ(tenth.spread_from, 30s);
  EXPECT_EQ(tenth.server_check_from, 3s);
  EXPECT_EQ(tenth.server_check_interval, 1s);
  const RecoveryTimes tiny = ScaledRecoveryTimes(DefaultRecoveryTimes(), 1e-9);
  EXPECT_EQ(tiny.retry_steps.front(), 1ms);
  EXPECT_EQ(tiny.settle, 1ms);
  EXPECT_EQ(tiny.unresponsive, 10s);
  EXPECT_EQ(tiny.no_response, 10s);
  RecoveryTimes quick = DefaultRecoveryTimes();
  quick.unresponsive = 2s;
  quick.no_response = 3s;
  EXPECT_EQ(ScaledRecoveryTimes(quick, 0.5).unresponsive, 2s) << "a shorter limit is kept";
  EXPECT_EQ(ScaledRecoveryTimes(quick, 0.5).no_response, 3s) << "a shorter limit is kept";
  const RecoveryTimes whole = ScaledRecoveryTimes(DefaultRecoveryTimes(), 1.0);
  EXPECT_EQ(whole.unresponsive, 30s);
  EXPECT_EQ(whole.no_response, 45s);
}

TEST(RecoveryTimes, TakeTheTestScaleOnlyWhenItIsANumberAboveZeroUpToOne) {
  const struct {
    const char* value;
    double scale;
  } cases[] = {{nullptr, 1.0},   {"", 1.0},     {"0.1", 0.1},  {"1", 1.0},
               {"0.001", 0.001}, {"0", 1.0},    {"-0.5", 1.0}, {"2", 1.0},
               {"abc", 1.0},     {"0.5s", 1.0}, {"nan", 1.0},  {"inf", 1.0}};
  for (const auto& row : cases)
    EXPECT_EQ(ParseRecoveryTimeScale(row.value), row.scale)
        << "value: " << (row.value != nullptr ? row.value : "(none)");
}

}  // namespace
