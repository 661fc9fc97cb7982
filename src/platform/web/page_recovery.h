// Keeps the page on screen by itself: turns the view's, the web process's
// and the network's signals into the events of the recovery machine
// (core/recovery_machine.h), which decides, and carries out its actions:
// loads, the waiting screen over the page, lines on standard error, timers,
// the probe of the web process and the light check of the server. Every
// load event is named by its load: the try of the start address it belongs
// to and its navigation within that try.
#pragma once

#include <glib.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/recovery_machine.h"
#include "platform/web/certificate_check.h"
#include "platform/web/server_check.h"
#include "system/callback.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitWebResource WebKitWebResource;
typedef struct _GCancellable GCancellable;
typedef struct _GError GError;
class WaitingScreen;

// The test-only environment variable that scales every time of the recovery
// (a number above 0 and at most 1), so that tests need not wait 30 minutes.
inline constexpr const char* kRecoveryTimeScaleVariable = "LUMENPANE_TEST_RECOVERY_TIME_SCALE";

class PageRecovery {
 public:
  // Watches `view`, with `waiting` laid over it. `on_page_loaded` gets the
  // address of each page that has loaded; never for a failed load.
  PageRecovery(WebKitWebView* view, WaitingScreen& waiting,
               std::function<void(const std::string&)> on_page_loaded);
  // Ends the web process at once, so that none outlives the program, even
  // one stuck in a script loop.
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // Loads `address`, the start address, and keeps it shown.
  void Load(const std::string& address);
  // The same, just after the engine's network process was ended on purpose
  // (a line has said so): the engine noticing that late, under the load, is
  // no failure of the page.
  void LoadAfterNetworkRestart(const std::string& address);

  // `on_waiting` gets the text of the waiting screen each time it shows.
  void OnWaiting(std::function<void(const WaitingScreenText&)> on_waiting) {
    on_waiting_ = std::move(on_waiting);
  }

 private:
  void Start(const std::string& address, bool after_network_restart);
  // Events that come while actions are carried out wait their turn.
  void Dispatch(const RecoveryEvent& event);
  // `event` handled at once, even while others wait: an answer must be
  // decided on before its handler returns. True when the machine refused it.
  bool DispatchNow(const RecoveryEvent& event);
  // Runs `first`, if any, then every event queued, then the first-page hook.
  void HandleQueued(const std::function<void()>& first);
  // Hands `event` to the machine and carries out its actions; true when they
  // refuse the answer just reported.
  bool Run(const RecoveryEvent& event);
  void Carry(const RecoveryAction& action);

  void OnLoadChanged(int event);
  void OnLoadFailed(const char* uri, const GError* error);
  bool OnResponse(WebKitPolicyDecision* decision);
  void OnProcessTerminated(int reason);
  void OnResourceLoadStarted(WebKitWebResource* resource);
  // The engine gave the load of `address` up without a reason: its failure
  // is handled once our own look at the server's certificate has said why.
  void AskWhyGivenUp(const std::string& address);
  // The document of `load` has come: empty or not, ask the engine.
  void Finished(LoadId load);
  void StartTimer(RecoveryTimer timer, milliseconds delay);
  void StopTimer(RecoveryTimer timer);
  // The load a process event is about: the one asked for, until it starts.
  LoadId ProcessLoad() const;
  std::string ViewAddress() const;

  WebKitWebView* view_;
  WaitingScreen& waiting_;
  std::function<void(const std::string&)> on_page_loaded_;
  std::function<void(const WaitingScreenText&)> on_waiting_;
  const RecoveryTimes times_;
  RecoveryMachine machine_;
  std::string start_address_;

  // The try asked for whose load has not started yet (0: none), and the
  // load that the view's events now belong to.
  int requested_attempt_ = 0;
  LoadId current_{};
  // Why the server's certificate was refused, for the load failure that
  // follows; and the last such reason, until a load commits.
  std::string certificate_reason_;
  std::string refused_certificate_;
  // The load given up whose reason is being looked for, if any.
  LoadId given_up_{};
  CertificateCheck certificate_check_;

  std::deque<RecoveryEvent> queue_;
  bool dispatching_ = false;
  // The pages that have loaded, for the hook once the events are handled.
  std::vector<std::string> loaded_;

  std::array<SourceId, kRecoveryTimerCount> timers_;
  // For the questions to the engine: cancelled at the end.
  GCancellable* cancellable_;
  ServerCheck server_check_;
  std::vector<SignalConnection> connections_;
  SignalConnection main_resource_;
};
