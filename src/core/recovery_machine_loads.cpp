// How the events of a load move the recovery machine: from its start to its
// answer, its document, its end or its failure.
#include "core/recovery_machine.h"

using Kind = RecoveryEvent::Kind;
using Do = RecoveryAction::Kind;

void RecoveryMachine::OnLoadEvent(const RecoveryEvent& event) {
  if (event.kind == Kind::kLoadStarted) {
    if (event.load.navigation <= navigation_) return;  // an old one, late
    navigation_ = event.load.navigation;
    state_ = RecoveryState::kLoading;
    address_ = event.address;
    answer_begun_ = body_received_ = navigation_ended_ = false;
    StartTimer(RecoveryTimer::kAnswer, times_.no_response);
    return;
  }
  if (navigation_ == 0 || event.load.navigation != navigation_ || navigation_ended_) return;
  switch (event.kind) {
    case Kind::kRedirected:
      address_ = event.address;
      if (!answer_begun_) StartTimer(RecoveryTimer::kAnswer, times_.no_response);
      return;
    case Kind::kResponse:
      OnResponse(event);
      return;
    case Kind::kDataArrived:
      // The engine's progress moves before the answer too: no byte of it.
      if (answer_begun_) AnswerGoesOn();
      return;
    case Kind::kBodyReceived:
      answer_begun_ = body_received_ = true;
      StopTimer(RecoveryTimer::kAnswer);
      return;
    case Kind::kCommitted:
      address_ = event.address;
      AnswerGoesOn();
      if (waiting_shown_) out_.push_back({.kind = Do::kHideWaiting});
      waiting_shown_ = false;
      return;
    case Kind::kFinished:
      OnFinished(event);
      return;
    case Kind::kFailed:
      OnFailed(event);
      return;
    default:
      return;
  }
}

void RecoveryMachine::OnResponse(const RecoveryEvent& event) {
  address_ = event.address;
  const int status = event.status;
  if (status >= 500 || status == 404 || status == 410) {
    Fail(Report(PageFailure::kServerError, std::to_string(status)), LoadEnd::kRefuse);
    return;
  }
  // A download from a page the page went to by itself is left to the page's
  // policy, which refuses it: the page stays as it was.
  if (!event.flag && navigation_ == 1) {
    std::string detail = "status " + std::to_string(status) + ", ";
    detail += event.detail.empty() ? "no type" : event.detail;
    if (event.attachment) detail += ", as an attachment";
    Fail(Report(PageFailure::kCannotShow, detail), LoadEnd::kRefuse);
    return;
  }
  AnswerGoesOn();
}

void RecoveryMachine::AnswerGoesOn() {
  // Each byte gives the page another while, until its document is in.
  answer_begun_ = true;
  if (!body_received_) StartTimer(RecoveryTimer::kAnswer, times_.no_response);
}

void RecoveryMachine::OnFinished(const RecoveryEvent& event) {
  StopTimer(RecoveryTimer::kAnswer);
  if (event.flag) {
    Fail(Report(PageFailure::kEmpty, ""), LoadEnd::kEnded);
    return;
  }
  state_ = RecoveryState::kShown;
  navigation_ended_ = true;
  page_loaded_ = true;
  early_try_ = false;
  restart_attempt_ = 0;
  shown_address_ = address_;
  schedule_.Succeeded(now_);
  if (failing_) Say(RecoveredNotice(address_));
  failing_ = false;
  if (waiting_shown_) out_.push_back({.kind = Do::kHideWaiting});
  waiting_shown_ = false;
  out_.push_back({.kind = Do::kPageShown, .text = address_});
}

void RecoveryMachine::OnFailed(const RecoveryEvent& event) {
  navigation_ended_ = true;
  if (event.error == LoadError::kNetworkGone && attempt_ == restart_attempt_) {
    // The engine had not yet noticed that its network process was ended on
    // purpose: the restart's own line has said what happens.
    restart_attempt_ = 0;
    Try();
    return;
  }
  if (event.error != LoadError::kCancelled && event.error != LoadError::kRefused) {
    if (!event.address.empty()) address_ = event.address;
    Fail(Report(PageFailure::kLoadFailed, event.error == LoadError::kRestrictedPort
                                              ? RestrictedPortReason(address_)
                                              : event.detail),
         LoadEnd::kEnded);
    return;
  }
  // Cancelled or refused: no failure. A page shown stays as it was; a try
  // with nothing shown yet must still bring a page in time.
  if (page_loaded_) {
    state_ = RecoveryState::kShown;
    address_ = shown_address_;
    StopTimer(RecoveryTimer::kAnswer);
    return;
  }
  answer_begun_ = false;
  StartTimer(RecoveryTimer::kAnswer, times_.no_response);
}
