#include "platform/components/service_status.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "core/messages.h"
#include "core/shown_address.h"
#include "system/callback.h"
#include "system/service_notify.h"

namespace {

struct ServiceState {
  bool loop_running = false;
  bool ready_sent = false;
  bool stopping = false;
  // The status for READY=1 to carry, when it came before the main loop.
  std::string pending_status;
  guint watchdog_source = 0;
};

ServiceState& State() {
  static ServiceState state;
  return state;
}

void Tell(const std::string& status) {
  ServiceState& state = State();
  if (state.stopping) return;
  if (!state.loop_running) {
    state.pending_status = status;
    return;
  }
  const std::string line = "STATUS=" + status;
  TellServiceManager(state.ready_sent ? line : "READY=1\n" + line);
  state.ready_sent = true;
}

void StartWatchdog() {
  const std::chrono::microseconds interval = ServiceWatchdogInterval();
  if (interval.count() <= 0) return;
  // Half the interval, as systemd advises; at least a millisecond.
  const auto every = std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(interval / 2).count());
  State().watchdog_source = AddTimeout(
      static_cast<guint>(every),
      [] {
        TellServiceManager("WATCHDOG=1");
        return G_SOURCE_CONTINUE;
      },
      G_SOURCE_CONTINUE);
}

}  // namespace

void ServiceMainLoopStarts() {
  if (!ServiceManagerListens()) return;
  ServiceState& state = State();
  if (state.loop_running || state.stopping) return;
  state.loop_running = true;
  StartWatchdog();
  if (!state.pending_status.empty()) Tell(std::exchange(state.pending_status, {}));
}

void ServicePageShown(const std::string& address) {
  if (!ServiceManagerListens()) return;
  Tell("Showing " + ShownAddress(address));
}

void ServiceWaiting(const WaitingScreenText& text) {
  if (!ServiceManagerListens()) return;
  Tell("Waiting: " + text.reason + " " + text.next_try);
}

void ServiceFailureShown(const std::string& text) {
  if (!ServiceManagerListens()) return;
  // The box runs a main loop of its own, also before the program's starts
  // (a start page that can't be read): it is on screen, and the loop runs.
  ServiceMainLoopStarts();
  Tell("Failed: " + OneLine(text));
}

void ServiceStopping() {
  if (!ServiceManagerListens()) return;
  ServiceState& state = State();
  if (state.stopping) return;
  state.stopping = true;
  if (state.watchdog_source != 0) g_source_remove(std::exchange(state.watchdog_source, 0));
  TellServiceManager("STOPPING=1");
}
