#include "platform/web/page_recovery.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <random>
#include <utility>

#include "platform/web/certificate_errors.h"
#include "platform/web/page_policy.h"
#include "platform/web/page_questions.h"
#include "platform/web/waiting_screen.h"
#include "system/address.h"
#include "system/notice.h"

namespace {

namespace ev = recovery_event;

RecoveryTimes TimesFromEnvironment() {
  return ScaledRecoveryTimes(DefaultRecoveryTimes(),
                             ParseRecoveryTimeScale(std::getenv(kRecoveryTimeScaleVariable)));
}

// Numbers from 0 up to 1, different in every process of a fleet.
std::function<double()> RandomSource() {
  return [engine = std::mt19937_64(std::random_device{}())]() mutable {
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  };
}

// The local clock time `wait` from now, as "14:05:09".
std::string ClockTimeIn(milliseconds wait) {
  g_autoptr(GDateTime) now = g_date_time_new_now_local();
  g_autoptr(GDateTime) then = g_date_time_add(now, std::chrono::microseconds(wait).count());
  g_autofree gchar* text = g_date_time_format(then, "%H:%M:%S");
  return text != nullptr ? text : "";
}

// The error WebKit gives a load whose network process went away under it
// ("WebKit encountered an internal error"); its domain has no public name.
constexpr const char* kInternalErrorDomain = "WebKitErrorDomain";
constexpr int kInternalErrorCode = 300;

LoadError ErrorKind(const GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return LoadError::kCancelled;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return LoadError::kRefused;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
    return LoadError::kRestrictedPort;
  if (error != nullptr && error->code == kInternalErrorCode &&
      g_strcmp0(g_quark_to_string(error->domain), kInternalErrorDomain) == 0)
    return LoadError::kNetworkGone;
  return LoadError::kOther;
}

constexpr const char* kBlankPage = "about:blank";

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, WaitingScreen& waiting,
                           std::function<void(const std::string&)> on_page_loaded)
    : view_(view),
      waiting_(waiting),
      on_page_loaded_(std::move(on_page_loaded)),
      times_(TimesFromEnvironment()),
      machine_(times_, RandomSource()),
      cancellable_(g_cancellable_new()) {
  auto on_view = [&](gulong id) { connections_.emplace_back(view_, id); };
  on_view(Connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_, "load-changed",
      [this](WebKitWebView*, WebKitLoadEvent event) { OnLoadChanged(event); }));
  on_view(Connect<gboolean(WebKitWebView*, WebKitLoadEvent, gchar*, GError*)>(
      view_, "load-failed",
      [this](WebKitWebView*, WebKitLoadEvent, const gchar* uri, const GError* error) -> gboolean {
        OnLoadFailed(uri, error);
        return TRUE;  // never the engine's own error page
      },
      TRUE));
  on_view(ConnectCertificateErrors(view_, certificate_reason_));  // before load-failed
  on_view(Connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view_, "decide-policy",
      [this](WebKitWebView*, WebKitPolicyDecision* decision,
             WebKitPolicyDecisionType type) -> gboolean {
        return type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && OnResponse(decision);
      }));
  on_view(Connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view_, "web-process-terminated",
      [this](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
        OnProcessTerminated(reason);
      }));
  on_view(Connect<void(WebKitWebView*, GParamSpec*)>(
      view_, "notify::is-web-process-responsive", [this](WebKitWebView*, GParamSpec*) {
        Dispatch(ev::ResponsiveChanged{
            ProcessLoad(), webkit_web_view_get_is_web_process_responsive(view_) != FALSE});
      }));
  on_view(Connect<void(WebKitWebView*, GParamSpec*)>(
      view_, "notify::estimated-load-progress",
      [this](WebKitWebView*, GParamSpec*) { Dispatch(ev::DataArrived{current_}); }));
  on_view(Connect<void(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*)>(
      view_, "resource-load-started",
      [this](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*) {
        OnResourceLoadStarted(resource);
      }));
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  connections_.emplace_back(
      monitor, Connect<void(GNetworkMonitor*, gboolean)>(
                   monitor, "network-changed", [this](GNetworkMonitor*, gboolean available) {
                     Dispatch(ev::NetworkChanged{available != FALSE});
                   }));
}

PageRecovery::~PageRecovery() {
  // 1. Nothing of ours runs any more.
  connections_.clear();
  main_resource_.Disconnect();
  for (SourceId& source : timers_) source.Remove();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  server_check_.End();
  // 2. A web process in a script loop would not notice the program going.
  webkit_web_view_terminate_web_process(view_);
}

void PageRecovery::Load(const std::string& address) {
  Start(address, false);
}

void PageRecovery::LoadAfterNetworkRestart(const std::string& address) {
  Start(address, true);
}

void PageRecovery::Start(const std::string& address, bool after_network_restart) {
  start_address_ = address;
  Dispatch(ev::Start{.address = address,
                     .network_up = g_network_monitor_get_network_available(
                                       g_network_monitor_get_default()) != FALSE,
                     .server_checkable = ServerCheck::Checkable(address),
                     .after_network_restart = after_network_restart});
}

void PageRecovery::Dispatch(const RecoveryEvent& event) {
  queue_.push_back(event);
  if (!dispatching_) HandleQueued({});
}

bool PageRecovery::DispatchNow(const RecoveryEvent& event) {
  // Within another event's actions: at once, and the events queued go on after.
  if (dispatching_) return Run(event);
  bool refused = false;
  HandleQueued([&] { refused = Run(event); });
  return refused;
}

void PageRecovery::HandleQueued(const std::function<void()>& first) {
  {
    // Cleared however the loop ends: a failure in it must not stop the recovery.
    struct ClearOnExit {
      bool& flag;
      ~ClearOnExit() { flag = false; }
    } clear{dispatching_};
    dispatching_ = true;
    if (first) first();
    while (!queue_.empty()) {
      const RecoveryEvent next = std::move(queue_.front());
      queue_.pop_front();
      Run(next);
    }
  }
  // Last: the first-page hook shows the help box, handling events meanwhile.
  for (const std::string& address : std::exchange(loaded_, {}))
    if (on_page_loaded_) on_page_loaded_(address);
}

bool PageRecovery::Run(const RecoveryEvent& event) {
  bool refused = false;
  for (const RecoveryAction& action : machine_.Handle(event, RecoveryClock::now())) {
    if (action.kind == RecoveryAction::Kind::kRefuseResponse)
      refused = true;
    else if (action.kind == RecoveryAction::Kind::kPageShown)
      loaded_.push_back(action.text);
    else
      Carry(action);
  }
  return refused;
}

void PageRecovery::Carry(const RecoveryAction& action) {
  using Do = RecoveryAction::Kind;
  switch (action.kind) {
    case Do::kLoad:
      requested_attempt_ = action.load.attempt;
      server_check_.End();
      certificate_check_.End();
      given_up_ = {};
      webkit_web_view_load_uri(view_, start_address_.c_str());
      return;
    case Do::kStopLoading:
      webkit_web_view_stop_loading(view_);
      return;
    case Do::kRefuseResponse:
      return;  // the answer's handler refuses it
    case Do::kEndWebProcess:
      webkit_web_view_terminate_web_process(view_);
      return;
    case Do::kShowWaiting: {
      const WaitingScreenText text =
          WaitingText(action.report, ClockTimeIn(action.delay), action.delay);
      waiting_.Show(text);
      if (on_waiting_) on_waiting_(text);
      return;
    }
    case Do::kHideWaiting:
      waiting_.Hide();
      return;
    case Do::kSay:
      Notice(action.text, action.failure ? Severity::kFailure : Severity::kNews);
      return;
    case Do::kPageShown:
      return;  // after the dispatch
    case Do::kSendProbe:
      AskIfAnswering(view_, cancellable_,
                     [this, load = action.load] { Dispatch(ev::ProbeAnswered{load}); });
      return;
    case Do::kCheckServer:
      server_check_.Start(start_address_, [this, check = action.check](int status) {
        Dispatch(ev::ServerAnswered{check, status});
      });
      return;
    case Do::kStartTimer:
      StartTimer(action.timer, action.delay);
      return;
    case Do::kStopTimer:
      StopTimer(action.timer);
      return;
  }
}

void PageRecovery::OnLoadChanged(int event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // The first start after a try was asked for is that try's own load;
      // a later one, a page the page went to.
      current_ = requested_attempt_ != 0 ? LoadId{requested_attempt_, 1}
                                         : LoadId{current_.attempt, current_.navigation + 1};
      requested_attempt_ = 0;
      main_resource_.Disconnect();
      Dispatch(ev::LoadStarted{current_, ViewAddress()});
      return;
    case WEBKIT_LOAD_REDIRECTED:
      Dispatch(ev::Redirected{current_, ViewAddress()});
      return;
    case WEBKIT_LOAD_COMMITTED:
      refused_certificate_.clear();
      // For an address whose port it refuses, the engine shows an empty page
      // in the place of the try's own load, and gives no error.
      if (current_.navigation == 1 && ViewAddress() == kBlankPage && start_address_ != kBlankPage) {
        Dispatch(ev::Failed{current_, start_address_, LoadError::kRestrictedPort, ""});
        return;
      }
      Dispatch(ev::Committed{current_, ViewAddress()});
      return;
    case WEBKIT_LOAD_FINISHED:
      if (given_up_ == current_) return;  // its failure comes first, when known
      Finished(current_);
      return;
    default:
      return;
  }
}

void PageRecovery::OnLoadFailed(const char* uri, const GError* error) {
  std::string detail = std::exchange(certificate_reason_, {});
  if (!detail.empty()) {
    refused_certificate_ = detail;
  } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    // Now and then the engine refuses a certificate on a connection of its
    // own, and then gives the load up without a word: our own look at the
    // certificate says why, before the failure is handled.
    if (refused_certificate_.empty() && uri != nullptr) {
      AskWhyGivenUp(uri);
      return;
    }
    detail = refused_certificate_.empty() ? kEngineCancelledReason : refused_certificate_;
  } else if (error != nullptr) {
    detail = error->message;
  }
  Dispatch(ev::Failed{current_, uri != nullptr ? uri : "", ErrorKind(error), detail});
}

void PageRecovery::AskWhyGivenUp(const std::string& address) {
  given_up_ = current_;
  certificate_check_.Start(address, [this, load = current_, address](unsigned flags) {
    given_up_ = {};
    if (flags != 0) refused_certificate_ = DescribeCertificateErrors(flags);
    const std::string detail = flags != 0 ? refused_certificate_ : kEngineCancelledReason;
    Dispatch(ev::Failed{load, address, LoadError::kOther, detail});
  });
}

bool PageRecovery::OnResponse(WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return false;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  const gchar* uri = webkit_uri_response_get_uri(response);
  const gchar* type = webkit_uri_response_get_mime_type(response);
  const bool attachment = IsAttachment(response);
  // Decided here and now, ahead of any event that waits its turn.
  const bool refused = DispatchNow(ev::Response{
      .load = current_,
      .address = uri != nullptr ? uri : ViewAddress(),
      .status = static_cast<int>(webkit_uri_response_get_status_code(response)),
      .type = type != nullptr ? type : "",
      .can_show =
          !attachment && webkit_response_policy_decision_is_mime_type_supported(response_decision),
      .attachment = attachment});
  if (!refused) return false;  // the page's policy decides the rest
  webkit_policy_decision_ignore(decision);
  return true;
}

void PageRecovery::OnProcessTerminated(int reason) {
  ProcessEnd end = ProcessEnd::kEndedByProgram;
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) end = ProcessEnd::kCrashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = ProcessEnd::kMemoryLimit;
  Dispatch(ev::ProcessEnded{ProcessLoad(), end});
}

void PageRecovery::OnResourceLoadStarted(WebKitWebResource* resource) {
  if (resource != webkit_web_view_get_main_resource(view_)) return;
  // The page's own document has all come: what else the page loads is not timed.
  main_resource_ = SignalConnection(
      resource, Connect<void(WebKitWebResource*)>(resource, "finished", [this](WebKitWebResource*) {
        Dispatch(ev::BodyReceived{current_});
      }));
}

void PageRecovery::Finished(LoadId load) {
  WebKitWebResource* document = webkit_web_view_get_main_resource(view_);
  // Only a server's answer can be empty by mistake.
  if (document == nullptr || !IsHttp(ViewAddress())) {
    Dispatch(ev::Finished{load, false});
    return;
  }
  AskIfEmpty(document, cancellable_,
             [this, load](bool empty) { Dispatch(ev::Finished{load, empty}); });
}

void PageRecovery::StartTimer(RecoveryTimer timer, milliseconds delay) {
  StopTimer(timer);
  SourceId& source = timers_[static_cast<std::size_t>(timer)];
  source = SourceId(AddTimeout(static_cast<guint>(delay.count()), [this, &source, timer] {
    source.Forget();
    Dispatch(ev::TimerFired{timer});
    return G_SOURCE_REMOVE;
  }));
}

void PageRecovery::StopTimer(RecoveryTimer timer) {
  timers_[static_cast<std::size_t>(timer)].Remove();
}

LoadId PageRecovery::ProcessLoad() const {
  return requested_attempt_ != 0 ? LoadId{requested_attempt_, 0} : current_;
}

std::string PageRecovery::ViewAddress() const {
  const gchar* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && *uri != '\0' ? uri : start_address_;
}
