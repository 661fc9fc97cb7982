#include "core/web_memory_budget.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
// The limit: half of the machine, at least what a busy dashboard needs to
// load. It guards the machine; a lower one would only end a page that keeps
// growing sooner, since the releases below do not stop such a page.
constexpr std::uint64_t kMachineShareDivisor = 2;
constexpr std::uint64_t kSmallestLimitMb = 512;
// Caches go from a size that the process of a screen showing one page
// seldom passes, whatever the machine; on a small machine no later than half
// of the limit. Everything else goes only as the last measure before the
// end: the engine repeats it at every measurement while the process stays
// above, and on a dashboard that keeps growing that cost more CPU and made
// it grow faster.
constexpr double kConservativeMb = 256;
constexpr double kLatestConservative = 0.5;
constexpr double kStrict = 0.75;
// The page is renewed before the full release, which would only speed up a
// page that keeps growing, and at most at twice what a heavy dashboard's
// process settles at (400-550 MB): what a browser keeps for such a page. A
// page that needs more moves the ceiling itself once it has settled, so this
// bounds only the engine's growth, and on a machine of any size the screen
// stays in a browser's band, with renewals about a quarter of an hour apart.
constexpr double kRenew = 0.6;
constexpr double kLargestRenewMb = 1024;

}  // namespace

WebMemoryBudget WebMemoryBudgetFor(std::uint64_t machine_bytes) {
  const std::uint64_t limit_mb =
      std::max(machine_bytes / kMiB / kMachineShareDivisor, kSmallestLimitMb);
  const double limit = static_cast<double>(limit_mb);
  return {static_cast<unsigned>(std::min<std::uint64_t>(limit_mb, UINT32_MAX)),
          std::min(kConservativeMb / limit, kLatestConservative), kStrict,
          std::min(kLargestRenewMb / limit, kRenew)};
}

unsigned ParseRenewalCeilingMb(const char* value) {
  if (value == nullptr || *value < '0' || *value > '9') return 0;
  char* end = nullptr;
  const unsigned long long mb = std::strtoull(value, &end, 10);
  if (*end != '\0' || mb > UINT32_MAX) return 0;
  return static_cast<unsigned>(mb);
}
