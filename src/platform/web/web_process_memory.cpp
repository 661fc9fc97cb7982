#include "platform/web/web_process_memory.h"

#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>

namespace {

// The share of the machine's memory one web process may take.
constexpr double kWebProcessMemoryShare = 0.5;
// Above this fraction of the limit the engine ends the process (the engine
// frees what it can at its own thresholds below it, a third and a half).
constexpr double kKillThreshold = 1.0;
// A floor for machines whose size can't be read.
constexpr guint kMinimumLimitMb = 256;

std::uint64_t MachineMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace

WebKitMemoryPressureSettings* NewWebProcessMemorySettings() {
  const std::uint64_t share_mb = static_cast<std::uint64_t>(
      static_cast<double>(MachineMemoryBytes()) * kWebProcessMemoryShare / (1024 * 1024));
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(
      settings,
      static_cast<guint>(std::clamp<std::uint64_t>(share_mb, kMinimumLimitMb, G_MAXUINT)));
  webkit_memory_pressure_settings_set_kill_threshold(settings, kKillThreshold);
  return settings;
}
