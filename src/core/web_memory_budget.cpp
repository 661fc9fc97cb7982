#include "core/web_memory_budget.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
// The limit: half of the machine, at least what a busy dashboard needs to
// load. It only guards the machine; the releases below do the work.
constexpr std::uint64_t kMachineShareDivisor = 2;
constexpr std::uint64_t kSmallestLimitMb = 512;
// Where the releases start: sizes that the process of a screen showing one
// page seldom passes, whatever the machine.
constexpr double kConservativeMb = 256;
constexpr double kStrictMb = 512;
// On a small machine they start no later than these fractions of the limit,
// so that there is room to release before the end.
constexpr double kLatestConservative = 0.5;
constexpr double kLatestStrict = 0.75;

}  // namespace

WebMemoryBudget WebMemoryBudgetFor(std::uint64_t machine_bytes) {
  const std::uint64_t limit_mb =
      std::max(machine_bytes / kMiB / kMachineShareDivisor, kSmallestLimitMb);
  const double limit = static_cast<double>(limit_mb);
  return {static_cast<unsigned>(std::min<std::uint64_t>(limit_mb, UINT32_MAX)),
          std::min(kConservativeMb / limit, kLatestConservative),
          std::min(kStrictMb / limit, kLatestStrict)};
}
