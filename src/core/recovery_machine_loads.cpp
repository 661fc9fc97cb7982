// How the events of a load move the recovery machine: from its start to its
// answer, its document, its end or its failure.
#include "core/recovery_machine.h"

namespace ev = recovery_event;
using Do = RecoveryAction::Kind;

void RecoveryMachine::On(const ev::LoadStarted& event) {
  if (!OfThisTry(event.load) || event.load.navigation <= navigation_) return;  // an old one, late
  navigation_ = event.load.navigation;
  state_ = State::kLoading;
  address_ = event.address;
  progress_ = LoadProgress::kAwaitingAnswer;
  StartTimer(RecoveryTimer::kAnswer, times_.no_response);
}

void RecoveryMachine::On(const ev::Redirected& event) {
  if (!OfThisNavigation(event.load)) return;
  address_ = event.address;
  if (progress_ == LoadProgress::kAwaitingAnswer)
    StartTimer(RecoveryTimer::kAnswer, times_.no_response);
}

void RecoveryMachine::On(const ev::Response& event) {
  if (!OfThisNavigation(event.load)) return;
  address_ = event.address;
  const int status = event.status;
  if (status >= 500 || status == 404 || status == 410) {
    Fail(Report(PageFailure::kServerError, std::to_string(status)), LoadEnd::kRefuse);
    return;
  }
  // A download from a page the page went to by itself is left to the page's
  // policy, which refuses it: the page stays as it was.
  if (!event.can_show && navigation_ == 1) {
    std::string detail = "status " + std::to_string(status) + ", ";
    detail += event.type.empty() ? "no type" : event.type;
    if (event.attachment) detail += ", as an attachment";
    Fail(Report(PageFailure::kCannotShow, detail), LoadEnd::kRefuse);
    return;
  }
  AnswerGoesOn();
}

void RecoveryMachine::On(const ev::DataArrived& event) {
  // The engine's progress moves before the answer too: no byte of it.
  if (OfThisNavigation(event.load) && progress_ != LoadProgress::kAwaitingAnswer) AnswerGoesOn();
}

void RecoveryMachine::On(const ev::BodyReceived& event) {
  if (!OfThisNavigation(event.load)) return;
  progress_ = LoadProgress::kBodyIn;
  StopTimer(RecoveryTimer::kAnswer);
}

void RecoveryMachine::On(const ev::Committed& event) {
  if (!OfThisNavigation(event.load)) return;
  address_ = event.address;
  AnswerGoesOn();
  if (waiting_screen_shown_) out_.push_back({.kind = Do::kHideWaiting});
  waiting_screen_shown_ = false;
}

void RecoveryMachine::AnswerGoesOn() {
  // Each byte gives the page another while, until its document is in.
  if (progress_ == LoadProgress::kBodyIn) return;
  progress_ = LoadProgress::kAnswering;
  StartTimer(RecoveryTimer::kAnswer, times_.no_response);
}

void RecoveryMachine::On(const ev::Finished& event) {
  if (!OfThisNavigation(event.load)) return;
  StopTimer(RecoveryTimer::kAnswer);
  if (event.empty) {
    Fail(Report(PageFailure::kEmpty, ""), LoadEnd::kEnded);
    return;
  }
  state_ = State::kShown;
  progress_ = LoadProgress::kEnded;
  try_shown_page_ = true;
  shown_address_ = address_;
  early_try_ = false;
  restart_attempt_ = 0;
  schedule_.Succeeded(now_);
  if (failing_) Say(RecoveredNotice(address_));
  failing_ = false;
  if (waiting_screen_shown_) out_.push_back({.kind = Do::kHideWaiting});
  waiting_screen_shown_ = false;
  out_.push_back({.kind = Do::kPageShown, .text = address_});
}

void RecoveryMachine::On(const ev::Failed& event) {
  if (!OfThisNavigation(event.load)) return;
  progress_ = LoadProgress::kEnded;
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
  if (try_shown_page_) {
    state_ = State::kShown;
    address_ = shown_address_;
    StopTimer(RecoveryTimer::kAnswer);
    return;
  }
  StartTimer(RecoveryTimer::kAnswer, times_.no_response);
}
