#include "core/web_memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;

// Caches from 256 MB (at most half of the limit), everything else at three
// quarters of it.
TEST(WebMemoryBudget, ReleasesCachesFromOnePagesSizeOnEveryMachine) {
  const struct {
    std::uint64_t machine_bytes;
    WebMemoryBudget budget;
  } rows[] = {
      {0, {512, 0.5, 0.75}},  // unknown: the smallest machine's
      {1 * kGiB, {512, 0.5, 0.75}},
      {2 * kGiB, {1024, 0.25, 0.75}},
      {4 * kGiB, {2048, 0.125, 0.75}},
      {8 * kGiB, {4096, 0.0625, 0.75}},
      {32 * kGiB, {16384, 0.015625, 0.75}},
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
  }
}

}  // namespace
