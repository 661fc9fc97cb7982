// Watches a session bus, as dbus-monitor does, for the calls of a desktop's
// idle service and the service's answers: what a program asked of the real
// service and what it was granted.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumenpane::test {

class BusMonitor {
 public:
  // Becomes a monitor of the bus at `address` for the method calls to
  // `interface` and every answer; throws std::runtime_error if the bus
  // refuses.
  BusMonitor(const std::string& address, const std::string& interface);
  ~BusMonitor();
  BusMonitor(const BusMonitor&) = delete;
  BusMonitor& operator=(const BusMonitor&) = delete;

  // The calls seen so far, each with its answer, in GVariant text:
  // "Inhibit('org.lumenpane.Lumenpane', 'reason') -> (uint32 12,)", or
  // "-> error NAME" for a refusal, "-> none" while unanswered.
  std::vector<std::string> Calls() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace lumenpane::test
