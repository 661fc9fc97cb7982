// What the page's recovery hears and what it does: the events that the
// program makes of the engine's and the system's signals, and the actions it
// carries out. Every load event names the load it belongs to.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "core/recovery_text.h"
#include "core/retry_schedule.h"

// A load: the try of the start address it belongs to (each load of the start
// address the recovery asks for is a new try) and, within it, its navigation
// (1 is the try's own load, later ones are pages the page went to by itself).
struct LoadId {
  int attempt = 0;
  int navigation = 0;
  bool operator==(const LoadId&) const = default;
};

enum class RecoveryTimer {
  kRetry,         // the next try
  kAnswer,        // no answer yet, or no byte of the page for a while
  kProbe,         // time to ask the web process whether it answers
  kUnresponsive,  // the web process has not answered for too long
  kServerCheck,   // time for a light check of the server
};
inline constexpr std::size_t kRecoveryTimerCount = 5;

// How a main-frame load ended without finishing.
enum class LoadError {
  kCancelled,       // replaced by a newer load, or stopped
  kRefused,         // its answer was refused (a download the view does not take)
  kRestrictedPort,  // the engine loads nothing from the port of `address`
  kNetworkGone,     // the engine's network process went away under the load
  kOther,           // network, TLS ...: `detail` says what
};

// Why the web process ended.
enum class ProcessEnd { kCrashed, kMemoryLimit, kEndedByProgram };

// The events, one kind each.
namespace recovery_event {

// The program asks for the start address to be shown.
struct Start {
  std::string address;
  bool network_up = true;
  // The address names a server that a light check can reach.
  bool server_checkable = false;
  // The engine's network process was just ended on purpose.
  bool after_network_restart = false;
};
struct LoadStarted {
  LoadId load;
  std::string address;
};
struct Redirected {
  LoadId load;
  std::string address;
};
// The answer's head: its status and type, and whether the view can show it.
struct Response {
  LoadId load;
  std::string address;
  int status = 0;
  std::string type;
  bool can_show = true;
  bool attachment = false;
};
// More bytes of the page came.
struct DataArrived {
  LoadId load;
};
// The page's own document has all come.
struct BodyReceived {
  LoadId load;
};
struct Committed {
  LoadId load;
  std::string address;
};
struct Finished {
  LoadId load;
  // The page's document was empty.
  bool empty = false;
};
struct Failed {
  LoadId load;
  std::string address;
  LoadError error = LoadError::kOther;
  // The engine's text.
  std::string detail;
};
struct ProcessEnded {
  LoadId load;
  ProcessEnd why = ProcessEnd::kCrashed;
};
struct ResponsiveChanged {
  LoadId load;
  bool responsive = true;
};
// The web process answered the probe sent for `load`.
struct ProbeAnswered {
  LoadId load;
};
// The light check `check` had this answer: the HTTP status, 0 for a
// connection only, -1 for none.
struct ServerAnswered {
  int check = 0;
  int status = 0;
};
struct NetworkChanged {
  bool up = true;
};
struct TimerFired {
  RecoveryTimer timer = RecoveryTimer::kRetry;
};

}  // namespace recovery_event

using RecoveryEvent = std::variant<
    recovery_event::Start, recovery_event::LoadStarted, recovery_event::Redirected,
    recovery_event::Response, recovery_event::DataArrived, recovery_event::BodyReceived,
    recovery_event::Committed, recovery_event::Finished, recovery_event::Failed,
    recovery_event::ProcessEnded, recovery_event::ResponsiveChanged, recovery_event::ProbeAnswered,
    recovery_event::ServerAnswered, recovery_event::NetworkChanged, recovery_event::TimerFired>;

struct RecoveryAction {
  enum class Kind {
    kLoad,            // load: load the start address as this try
    kStopLoading,     // stop the load under way
    kRefuseResponse,  // do not show the answer just reported
    kEndWebProcess,
    kShowWaiting,  // report, wait: the waiting screen with its text
    kHideWaiting,
    kSay,          // text: one line on standard error; failure: it tells of a failure
    kPageShown,    // text: the address of the page that has loaded
    kSendProbe,    // load: ask the web process whether it answers
    kCheckServer,  // check: a light check of the start address's server
    kStartTimer,   // timer, delay (a running one starts again)
    kStopTimer,    // timer
  };
  Kind kind;
  LoadId load{};
  FailureReport report{};
  milliseconds delay{0};
  std::string text{};
  int check = 0;
  RecoveryTimer timer = RecoveryTimer::kRetry;
  bool failure = false;
};
