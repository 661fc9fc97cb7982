#include "core/web_memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;

// Caches from 256 MB (at most half of the limit), everything else at three
// quarters of it; renewed at 60 % of it, at most at 1024 MB.
TEST(WebMemoryBudget, ReleasesCachesFromOnePagesSizeOnEveryMachine) {
  const struct {
    std::uint64_t machine_bytes;
    WebMemoryBudget budget;
  } rows[] = {
      {0, {512, 0.5, 0.75, 0.6}},  // unknown: the smallest machine's
      {1 * kGiB, {512, 0.5, 0.75, 0.6}},
      {2 * kGiB, {1024, 0.25, 0.75, 0.6}},
      {4 * kGiB, {2048, 0.125, 0.75, 0.5}},  // renewed from 1024 MB on
      {8 * kGiB, {4096, 0.0625, 0.75, 0.25}},
      {32 * kGiB, {16384, 0.015625, 0.75, 0.0625}},
  };
  for (const auto& row : rows) {
    const WebMemoryBudget budget = WebMemoryBudgetFor(row.machine_bytes);
    EXPECT_EQ(budget, row.budget) << row.machine_bytes / kGiB << " GiB: " << budget.limit_mb
                                  << " MB, " << budget.conservative << ", " << budget.strict;
  }
}

// The engine refuses thresholds out of this order.
TEST(WebMemoryBudget, ThresholdsAreInTheOrderTheEngineAccepts) {
  for (std::uint64_t mib = 0; mib <= 64 * 1024; mib += 128) {
    const WebMemoryBudget budget = WebMemoryBudgetFor(mib * 1024 * 1024);
    EXPECT_GT(budget.conservative, 0.0) << mib;
    EXPECT_LT(budget.conservative, budget.strict) << mib;
    EXPECT_LT(budget.strict, 1.0) << mib;
    // Renewed after the caches went and before everything would.
    EXPECT_LT(budget.conservative, budget.renew) << mib;
    EXPECT_LT(budget.renew, budget.strict) << mib;
  }
}

TEST(ParseRenewalCeilingMb, TakesAWholeNumberOfMegabytes) {
  const struct {
    const char* text;
    unsigned mb;
  } rows[] = {{nullptr, 0}, {"", 0},    {"300", 300},       {"0", 0},    {"-5", 0},
              {"3e2", 0},   {"30 ", 0}, {"99999999999", 0}, {"+300", 0}, {" 300", 0}};
  for (const auto& row : rows)
    EXPECT_EQ(ParseRenewalCeilingMb(row.text), row.mb) << (row.text ? row.text : "(unset)");
}

}  // namespace
