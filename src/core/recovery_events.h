// What the page's recovery hears and what it does: the events that the
// program makes of the engine's and the system's signals, and the actions it
// carries out. Every load event names the load it belongs to.
#pragma once

#include <cstddef>
#include <string>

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

struct RecoveryEvent {
  enum class Kind {
    kStart,         // address; flag: the network is up; status: 1 if the server can be checked;
                    // restart: the engine's network process was just ended on purpose
    kLoadStarted,   // load, address
    kRedirected,    // load, address
    kResponse,      // load, address, status, detail: its type; flag: the view can show it;
                    // attachment
    kDataArrived,   // load: bytes of the page came
    kBodyReceived,  // load: the page's own document has all come
    kCommitted,     // load, address
    kFinished,      // load; flag: the page's document was empty
    kFailed,        // load, address, error, detail: the engine's text
    kProcessEnded,  // load, process_end
    kResponsiveChanged,  // load; flag: the process answers
    kProbeAnswered,      // load the probe was sent for
    kServerAnswered,     // check; status: the HTTP status, 0 for a connection only, -1 for none
    kNetworkChanged,     // flag: the network is up
    kTimerFired,         // timer
  };
  Kind kind;
  LoadId load{};
  std::string address{};
  int status = 0;
  std::string detail{};
  bool flag = false;
  bool attachment = false;
  bool restart = false;
  LoadError error = LoadError::kOther;
  ProcessEnd process_end = ProcessEnd::kCrashed;
  int check = 0;
  RecoveryTimer timer = RecoveryTimer::kRetry;

  static RecoveryEvent Start(std::string address, bool network_up, bool server_checkable,
                             bool restart = false);
  static RecoveryEvent LoadStarted(LoadId load, std::string address);
  static RecoveryEvent Redirected(LoadId load, std::string address);
  static RecoveryEvent Response(LoadId load, std::string address, int status, std::string type,
                                bool can_show, bool attachment);
  static RecoveryEvent DataArrived(LoadId load);
  static RecoveryEvent BodyReceived(LoadId load);
  static RecoveryEvent Committed(LoadId load, std::string address);
  static RecoveryEvent Finished(LoadId load, bool empty);
  static RecoveryEvent Failed(LoadId load, std::string address, LoadError error,
                              std::string detail);
  static RecoveryEvent ProcessEnded(LoadId load, ProcessEnd why);
  static RecoveryEvent ResponsiveChanged(LoadId load, bool responsive);
  static RecoveryEvent ProbeAnswered(LoadId load);
  static RecoveryEvent ServerAnswered(int check, int status);
  static RecoveryEvent NetworkChanged(bool up);
  static RecoveryEvent TimerFired(RecoveryTimer timer);
};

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
