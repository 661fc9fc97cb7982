#include "platform/web/web_process_memory.h"

#include <webkit2/webkit2.h>

#include <cstdlib>

#include "core/web_memory_budget.h"
#include "system/processes.h"

namespace {

// The engine ends the process at the whole limit.
constexpr double kKillThreshold = 1.0;
// How often the engine looks at the memory used, with a test's limit.
constexpr double kTestPollSeconds = 0.5;

// The test's limit, or 0 when none (or no whole number from 1) is set.
guint TestLimitMb() {
  const char* value = std::getenv(kTestMemoryLimitVariable);
  if (value == nullptr || !g_ascii_isdigit(*value)) return 0;
  char* end = nullptr;
  const guint64 limit = g_ascii_strtoull(value, &end, 10);
  return *end == '\0' && limit <= G_MAXUINT ? static_cast<guint>(limit) : 0;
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
  if (const guint test_limit = TestLimitMb(); test_limit != 0) {
    webkit_memory_pressure_settings_set_memory_limit(settings, test_limit);
    webkit_memory_pressure_settings_set_poll_interval(settings, kTestPollSeconds);
  }
  return settings;
}
