// A session bus of the test's own (dbus-daemon) with a desktop's idle
// service on it, as KDE Plasma or GNOME offer theirs, recording the calls
// that the program makes to it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace lumenpane::test {

enum class IdleService { kFreedesktopScreenSaver, kGnomeSessionManager };

class FakeSessionBus {
 public:
  // Starts the bus in `folder` and the service on it; throws
  // std::runtime_error if either can't start.
  FakeSessionBus(const std::filesystem::path& folder, IdleService service);
  // Serves `service` on the running bus at `address` instead, one that a
  // desktop's compositor uses; throws std::runtime_error if it can't.
  FakeSessionBus(const std::string& address, IdleService service);
  ~FakeSessionBus();
  FakeSessionBus(const FakeSessionBus&) = delete;
  FakeSessionBus& operator=(const FakeSessionBus&) = delete;

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // The calls received so far, as "Inhibit(arguments)" in GVariant text
  // ("Inhibit('org.lumenpane.Lumenpane', 'reason')"), in order. Inhibit
  // answers cookie 7.
  std::vector<std::string> Calls() const;

  struct Service;

 private:
  void StartService(IdleService service);

  std::string address_;
  std::unique_ptr<ChildProcess> daemon_;
  std::unique_ptr<Service> service_;
};

}  // namespace lumenpane::test
