#include "core/renewal_plan.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

constexpr unsigned kCeiling = 300, kHighest = 2000;

// A fake clock: the plan is given the time it is told.
class RenewalPlanTest : public ::testing::Test {
 protected:
  RenewalClock::time_point At(seconds s) const { return start_ + s; }
  RenewalPlan::Decision MeasuredAt(seconds s, unsigned mb) { return plan_.Measured(At(s), mb); }

  const RenewalClock::time_point start_{};
  RenewalPlan plan_{kCeiling, kHighest, DefaultRenewalTimes()};
};

TEST_F(RenewalPlanTest, APageIsNeitherRenewedNorJudgedBeforeItHasSettled) {
  EXPECT_FALSE(MeasuredAt(seconds(0), 5000).renew);  // nothing shown yet
  plan_.PageShown(At(seconds(0)));
  for (seconds s : {seconds(10), seconds(60), seconds(119)}) {
    const RenewalPlan::Decision decision = MeasuredAt(s, 5000);
    EXPECT_FALSE(decision.renew) << s.count();
    EXPECT_FALSE(decision.moved) << s.count();
  }
  EXPECT_EQ(plan_.ceiling_mb(), kCeiling);
}

TEST_F(RenewalPlanTest, APageThatSettlesBelowTheCeilingIsRenewedOnceItPassesIt) {
  plan_.PageShown(At(seconds(0)));
  EXPECT_FALSE(MeasuredAt(minutes(2), 200).renew);
  EXPECT_FALSE(MeasuredAt(minutes(3), 299).renew);
  const RenewalPlan::Decision decision = MeasuredAt(minutes(4), 300);
  EXPECT_TRUE(decision.renew);
  EXPECT_FALSE(decision.moved);
  EXPECT_EQ(plan_.ceiling_mb(), kCeiling);
}

// Half as much again as its size, at most the highest; at or above the
// highest it is no longer renewed. It is not renewed on that measurement.
TEST_F(RenewalPlanTest, APageThatSettlesAboveTheCeilingMovesIt) {
  const struct {
    unsigned settled_mb, new_mb;
  } rows[] = {{300, 450}, {400, 600}, {1500, 2000}, {1999, 2000}, {2000, 0}, {9000, 0}};
  for (const auto& row : rows) {
    RenewalPlan plan(kCeiling, kHighest, DefaultRenewalTimes());
    plan.PageShown(At(seconds(0)));
    const RenewalPlan::Decision decision = plan.Measured(At(minutes(2)), row.settled_mb);
    EXPECT_FALSE(decision.renew) << row.settled_mb;
    EXPECT_EQ(decision.moved, (CeilingMove{row.settled_mb, kCeiling, row.new_mb}))
        << row.settled_mb;
    EXPECT_EQ(plan.ceiling_mb(), row.new_mb);
    // The page stays where it settled: no renewal, and the ceiling moves once.
    const RenewalPlan::Decision later = plan.Measured(At(minutes(30)), row.settled_mb);
    EXPECT_FALSE(later.renew) << row.settled_mb;
    EXPECT_FALSE(later.moved) << row.settled_mb;
  }
}

// The first page settled below; the renewed page settles above: the ceiling
// moves, and that page is not renewed for it.
TEST_F(RenewalPlanTest, ARenewedPageThatSettlesAboveTheCeilingMovesItAndStays) {
  plan_.PageShown(At(seconds(0)));
  MeasuredAt(minutes(2), 100);
  ASSERT_TRUE(MeasuredAt(minutes(3), 350).renew);
  plan_.PageShown(At(minutes(4)));
  EXPECT_FALSE(MeasuredAt(minutes(5), 400).renew);  // not settled yet
  const RenewalPlan::Decision settled = MeasuredAt(minutes(6), 400);
  EXPECT_FALSE(settled.renew);
  EXPECT_EQ(settled.moved, (CeilingMove{400, kCeiling, 600}));
  for (int minute = 7; minute < 120; ++minute) EXPECT_FALSE(MeasuredAt(minutes(minute), 420).renew);
}

TEST_F(RenewalPlanTest, RenewalsBeginAtLeastASpacingApart) {
  plan_.PageShown(At(seconds(0)));
  MeasuredAt(minutes(2), 100);
  ASSERT_TRUE(MeasuredAt(minutes(3), 350).renew);
  plan_.PageShown(At(minutes(3) + seconds(30)));
  MeasuredAt(minutes(6), 100);  // settled below
  // Grows past the ceiling again at once: not before 5 min after the last began.
  EXPECT_FALSE(MeasuredAt(minutes(7), 350).renew);
  EXPECT_FALSE(MeasuredAt(minutes(8) - seconds(1), 350).renew);
  EXPECT_TRUE(MeasuredAt(minutes(8), 350).renew);
}

// Given up at its bound: the shown page is measured again, and the next
// renewal comes a spacing after it was given up.
TEST_F(RenewalPlanTest, AGivenUpRenewalIsTriedAgainASpacingLater) {
  plan_.PageShown(At(seconds(0)));
  MeasuredAt(minutes(2), 100);
  ASSERT_TRUE(MeasuredAt(minutes(3), 350).renew);
  EXPECT_FALSE(plan_.PastBound(At(minutes(5) - seconds(1))));
  EXPECT_TRUE(plan_.PastBound(At(minutes(5))));
  plan_.GivenUp(At(minutes(5)));
  EXPECT_FALSE(plan_.PastBound(At(minutes(30))));
  EXPECT_FALSE(MeasuredAt(minutes(9), 400).renew);
  EXPECT_TRUE(MeasuredAt(minutes(10), 400).renew);
}

TEST(RenewalTimes, ScaleEveryTimeAndKeepAtLeastAMillisecond) {
  const RenewalTimes scaled = ScaledRenewalTimes(DefaultRenewalTimes(), 0.1);
  EXPECT_EQ(scaled.check_every, seconds(1));
  EXPECT_EQ(scaled.settle, seconds(12));
  EXPECT_EQ(scaled.spacing, seconds(30));
  EXPECT_EQ(scaled.bound, seconds(12));
  const RenewalTimes tiny = ScaledRenewalTimes(DefaultRenewalTimes(), 1e-9);
  EXPECT_EQ(tiny.check_every, std::chrono::milliseconds(1));
}

}  // namespace
