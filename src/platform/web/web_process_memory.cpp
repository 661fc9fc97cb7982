#include "platform/web/web_process_memory.h"

#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdint>

#include "core/web_memory_budget.h"

namespace {

// The engine ends the process at the whole limit.
constexpr double kKillThreshold = 1.0;

std::uint64_t MachineMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace

WebKitMemoryPressureSettings* NewWebProcessMemorySettings() {
  const WebMemoryBudget budget = WebMemoryBudgetFor(MachineMemoryBytes());
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, budget.limit_mb);
  webkit_memory_pressure_settings_set_kill_threshold(settings, kKillThreshold);
  // The engine refuses a threshold that would pass the other one, so the one
  // moving towards the other goes second.
  if (budget.conservative < webkit_memory_pressure_settings_get_strict_threshold(settings)) {
    webkit_memory_pressure_settings_set_conservative_threshold(settings, budget.conservative);
    webkit_memory_pressure_settings_set_strict_threshold(settings, budget.strict);
  } else {
    webkit_memory_pressure_settings_set_strict_threshold(settings, budget.strict);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, budget.conservative);
  }
  return settings;
}
