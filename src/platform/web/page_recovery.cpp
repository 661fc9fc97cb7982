#include "platform/web/page_recovery.h"

#include <webkit2/webkit2.h>

#include <cstdlib>

#include "platform/components/callback.h"
#include "system/notice.h"

namespace {

RecoveryTimes TimesFromEnvironment() {
  return ScaledRecoveryTimes(DefaultRecoveryTimes(),
                             ParseRecoveryTimeScale(std::getenv(kRecoveryTimeScaleVariable)));
}

// The local clock time `wait` from now, as "14:05:09".
std::string ClockTimeIn(milliseconds wait) {
  GDateTime* now = g_date_time_new_now_local();
  GDateTime* then = g_date_time_add(now, std::chrono::microseconds(wait).count());
  gchar* text = g_date_time_format(then, "%H:%M:%S");
  std::string clock(text != nullptr ? text : "");
  g_free(text);
  g_date_time_unref(then);
  g_date_time_unref(now);
  return clock;
}

// Where the engine puts a page loaded from text with no base address: the
// waiting page's address.
constexpr const char* kWaitingPageAddress = "about:blank";

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view,
                           std::function<void(const std::string&)> on_page_loaded)
    : view_(view),
      on_page_loaded_(std::move(on_page_loaded)),
      times_(TimesFromEnvironment()),
      schedule_(times_.retry_steps, times_.settle),
      probe_cancellable_(g_cancellable_new()) {
  view_handlers_ = {
      Connect<void(WebKitWebView*, WebKitLoadEvent)>(
          view_, "load-changed",
          [this](WebKitWebView*, WebKitLoadEvent event) { OnLoadChanged(event); }),
      Connect<gboolean(WebKitWebView*, WebKitLoadEvent, gchar*, GError*)>(
          view_, "load-failed",
          [this](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error) -> gboolean {
            return OnLoadFailed(uri, error);
          }),
      Connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
          view_, "decide-policy",
          [this](WebKitWebView*, WebKitPolicyDecision* decision,
                 WebKitPolicyDecisionType type) -> gboolean {
            if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
              return FALSE;
            WebKitURIResponse* response =
                webkit_response_policy_decision_get_response(response_decision);
            if (!OnResponse(static_cast<int>(webkit_uri_response_get_status_code(response))))
              return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }),
      Connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
          view_, "web-process-terminated",
          [this](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
            OnProcessTerminated(reason);
          }),
      Connect<void(WebKitWebView*, GParamSpec*)>(
          view_, "notify::is-web-process-responsive",
          [this](WebKitWebView*, GParamSpec*) { OnResponsiveChanged(); }),
  };
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  network_available_ = g_network_monitor_get_network_available(monitor);
  network_handler_ = Connect<void(GNetworkMonitor*, gboolean)>(
      monitor, "network-changed",
      [this](GNetworkMonitor*, gboolean available) { OnNetworkChanged(available); });
}

PageRecovery::~PageRecovery() {
  // 1. Nothing of ours runs any more.
  for (gulong handler : view_handlers_) g_signal_handler_disconnect(view_, handler);
  g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
  for (guint* source :
       {&retry_source_, &no_response_source_, &probe_source_, &unresponsive_source_})
    StopTimer(*source);
  g_cancellable_cancel(probe_cancellable_);
  g_object_unref(probe_cancellable_);
  // 2. A web process in a script loop would not notice the program going.
  webkit_web_view_terminate_web_process(view_);
}

void PageRecovery::Load(const std::string& address) {
  start_address_ = address;
  Try();
}

void PageRecovery::OnLoadChanged(int event) {
  if (showing_waiting_page_ || IsWaitingPage(webkit_web_view_get_uri(view_))) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      load_started_ = true;
      load_failed_ = false;
      refused_status_ = 0;
      StartTimer(no_response_source_, times_.no_response, &PageRecovery::OnLoadTimedOut);
      return;
    case WEBKIT_LOAD_REDIRECTED:
      StartTimer(no_response_source_, times_.no_response, &PageRecovery::OnLoadTimedOut);
      return;
    case WEBKIT_LOAD_COMMITTED:
      StopTimer(no_response_source_);
      return;
    case WEBKIT_LOAD_FINISHED: {
      StopTimer(no_response_source_);
      if (!load_started_ || load_failed_) return;
      schedule_.Succeeded(RecoveryClock::now());
      const std::string address = CurrentAddress();
      if (failing_) Notice(RecoveredNotice(address));
      failing_ = false;
      if (on_page_loaded_) on_page_loaded_(address);
      return;
    }
    default:
      return;
  }
}

bool PageRecovery::OnLoadFailed(const char* uri, const GError* error) {
  // A failed load never commits: `uri` is its own address, where the view's
  // is still the page it shows.
  if (showing_waiting_page_ || IsWaitingPage(uri)) return false;
  load_failed_ = true;
  StopTimer(no_response_source_);
  const std::string address = uri != nullptr ? uri : CurrentAddress();
  // A load replaced by a newer one, or turned into a download, is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    if (refused_status_ == 0) return false;
    Fail({PageFailure::kServerError, address, std::to_string(refused_status_)});
    return true;
  }
  Fail({PageFailure::kLoadFailed, address, error != nullptr ? error->message : ""});
  return true;
}

bool PageRecovery::OnResponse(int status) {
  if (showing_waiting_page_ || status < 500) return false;
  refused_status_ = status;
  return true;
}

void PageRecovery::OnProcessTerminated(int reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      Fail({PageFailure::kCrashed, CurrentAddress(), ""});
      return;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      Fail({PageFailure::kMemoryLimit, CurrentAddress(), ""});
      return;
    default:
      return;  // We ended it ourselves, and know why.
  }
}

void PageRecovery::OnResponsiveChanged() {
  if (!webkit_web_view_get_is_web_process_responsive(view_)) {
    if (unresponsive_source_ == 0 && probe_source_ != 0)
      StartTimer(unresponsive_source_, times_.unresponsive, &PageRecovery::OnWebProcessHung);
  } else if (!probe_waiting_) {
    StopTimer(unresponsive_source_);
  }
}

void PageRecovery::OnNetworkChanged(bool available) {
  const bool came_back = available && !network_available_;
  network_available_ = available;
  if (!came_back || !schedule_.NetworkBack(RecoveryClock::now())) return;
  Notice(NetworkBackNotice(start_address_));
  Try();
}

void PageRecovery::OnLoadTimedOut() {
  Fail({PageFailure::kNoResponse, CurrentAddress(), DescribeWait(times_.no_response)});
}

void PageRecovery::OnWebProcessHung() {
  const std::string address = CurrentAddress();
  StopProbe();
  webkit_web_view_terminate_web_process(view_);
  Fail({PageFailure::kUnresponsive, address, DescribeWait(times_.unresponsive)});
}

void PageRecovery::SendProbe() {
  if (probe_waiting_) return;
  probe_waiting_ = true;
  if (unresponsive_source_ == 0)
    StartTimer(unresponsive_source_, times_.unresponsive, &PageRecovery::OnWebProcessHung);
  // The question: could Copy run now. The web process answers it on its main
  // thread, so not while a script loops there. It costs less than running a
  // script: on a still page, about 10 ms of CPU a minute against 30 to 40 ms.
  webkit_web_view_can_execute_editing_command(
      view_, WEBKIT_EDITING_COMMAND_COPY, probe_cancellable_,
      [](GObject* view, GAsyncResult* result, gpointer recovery) noexcept {
        Guarded([&] {
          GError* error = nullptr;
          webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, &error);
          // Cancelled: the recovery may be gone; never touch it then.
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_clear_error(&error);
          if (!cancelled) static_cast<PageRecovery*>(recovery)->OnProbeAnswered();
        });
      },
      this);
}

void PageRecovery::OnProbeAnswered() {
  probe_waiting_ = false;
  if (webkit_web_view_get_is_web_process_responsive(view_)) StopTimer(unresponsive_source_);
}

void PageRecovery::Fail(const FailureReport& report) {
  // 1. The failed page's watches end; its load events are no longer ours.
  showing_waiting_page_ = true;
  failing_ = true;
  StopTimer(no_response_source_);
  StopProbe();
  // 2. When the next try comes, and the line that says so.
  const milliseconds wait = schedule_.Failed(RecoveryClock::now());
  Notice(FailureNotice(report, start_address_, wait));
  // 3. Our page in place of the failed one, and the next try.
  webkit_web_view_stop_loading(view_);
  webkit_web_view_load_html(view_, WaitingPageHtml(report, ClockTimeIn(wait), wait).c_str(),
                            nullptr);
  StartTimer(retry_source_, wait, &PageRecovery::Try);
}

void PageRecovery::Try() {
  StopTimer(retry_source_);
  schedule_.Trying();
  showing_waiting_page_ = false;
  load_started_ = false;
  load_failed_ = false;
  refused_status_ = 0;
  webkit_web_view_load_uri(view_, start_address_.c_str());
  StartTimer(no_response_source_, times_.no_response, &PageRecovery::OnLoadTimedOut);
  StartProbe();
}

void PageRecovery::StartProbe() {
  StopProbe();
  probe_source_ = AddTimeout(static_cast<guint>(times_.probe_interval.count()), [this] {
    SendProbe();
    return G_SOURCE_CONTINUE;
  });
}

void PageRecovery::StopProbe() {
  StopTimer(probe_source_);
  StopTimer(unresponsive_source_);
  if (probe_waiting_) {
    g_cancellable_cancel(probe_cancellable_);
    g_object_unref(probe_cancellable_);
    probe_cancellable_ = g_cancellable_new();
    probe_waiting_ = false;
  }
}

void PageRecovery::StartTimer(guint& source, milliseconds delay, Handler handler) {
  StopTimer(source);
  source = AddTimeout(static_cast<guint>(delay.count()), [this, &source, handler] {
    source = 0;
    (this->*handler)();
    return G_SOURCE_REMOVE;
  });
}

void PageRecovery::StopTimer(guint& source) {
  if (source != 0) g_source_remove(source);
  source = 0;
}

bool PageRecovery::IsWaitingPage(const char* address) const {
  // The waiting page's load may still be under way when the next try starts
  // (its new web process is slow to start): its late events are not the
  // page's, which loads after it.
  return start_address_ != kWaitingPageAddress && g_strcmp0(address, kWaitingPageAddress) == 0;
}

std::string PageRecovery::CurrentAddress() const {
  const gchar* uri = showing_waiting_page_ ? nullptr : webkit_web_view_get_uri(view_);
  return uri != nullptr && *uri != '\0' ? uri : start_address_;
}
