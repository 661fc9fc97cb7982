#include "system/service_notify.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>
#include <string>

bool ServiceManagerListens() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  return socket != nullptr && socket[0] != '\0';
}

void TellServiceManager(std::string_view state) {
  if (!ServiceManagerListens()) return;
  // The environment stays as it is: the engine's processes ignore it, and
  // NotifyAccess=main takes no word from them.
  sd_notify(0, std::string(state).c_str());
}

std::chrono::microseconds ServiceWatchdogInterval() {
  std::uint64_t microseconds = 0;
  if (sd_watchdog_enabled(0, &microseconds) <= 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(microseconds);
}
