// Keeps the page on screen by itself. When the web process crashes, runs out
// of memory or stops answering, or a main-frame load fails (network, TLS, a
// status of 500 or above, no response in time), it shows a calm page of its
// own that says what happened and when the next try comes, writes one line to
// standard error, and loads the start address again on one schedule. While
// the page is fine it costs one small question to the web process every
// probe interval, and nothing else.
#pragma once

#include <glib.h>

#include <functional>
#include <string>
#include <vector>

#include "core/recovery_text.h"
#include "core/retry_schedule.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

// The test-only environment variable that scales every time of the recovery
// (a number above 0 and at most 1), so that tests need not wait 30 minutes.
inline constexpr const char* kRecoveryTimeScaleVariable = "LUMENPANE_TEST_RECOVERY_TIME_SCALE";

class PageRecovery {
 public:
  // Watches `view`. `on_page_loaded` gets the address of each page that has
  // finished loading; never for a failed load or for the waiting page.
  PageRecovery(WebKitWebView* view, std::function<void(const std::string&)> on_page_loaded);
  // Ends the web process at once, so that none outlives the program, even
  // one stuck in a script loop.
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // Loads `address`, the start address, and keeps it shown.
  void Load(const std::string& address);

 private:
  using Handler = void (PageRecovery::*)();

  void OnLoadChanged(int event);
  bool OnLoadFailed(const char* uri, const GError* error);
  bool OnResponse(int status);
  void OnProcessTerminated(int reason);
  void OnResponsiveChanged();
  void OnNetworkChanged(bool available);
  void OnLoadTimedOut();
  void OnWebProcessHung();
  void SendProbe();
  void OnProbeAnswered();

  void Fail(const FailureReport& report);
  void Try();
  void StartProbe();
  void StopProbe();
  void StartTimer(guint& source, milliseconds delay, Handler handler);
  static void StopTimer(guint& source);
  std::string CurrentAddress() const;
  // `address` is the waiting page's, not the page's.
  bool IsWaitingPage(const char* address) const;

  WebKitWebView* view_;
  std::function<void(const std::string&)> on_page_loaded_;
  const RecoveryTimes times_;
  RetrySchedule schedule_;
  std::string start_address_;

  // The view shows, or loads, the waiting page: its load events are not the page's.
  bool showing_waiting_page_ = false;
  // The current load has started: the end of an earlier one is not its end.
  bool load_started_ = false;
  // The current load has failed or was cancelled: its end is no success.
  bool load_failed_ = false;
  // Failures since the page was last shown, for the line when it is back.
  bool failing_ = false;
  // The status of a main-frame response that was refused (500 or above).
  int refused_status_ = 0;
  bool network_available_ = true;
  bool probe_waiting_ = false;
  GCancellable* probe_cancellable_ = nullptr;

  guint retry_source_ = 0;
  guint no_response_source_ = 0;
  guint probe_source_ = 0;
  guint unresponsive_source_ = 0;
  std::vector<gulong> view_handlers_;
  gulong network_handler_ = 0;
};
