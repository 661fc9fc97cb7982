/*
 * Turns each event into an ordered list of actions; the handlers here cover the start, the timers,
 * the web process's health, the server checks and the network. Handle sets now_ and empties out_,
 * then the On overload for the event changes the state and appends actions through Try, Fail, Say
 * and the timer helpers. Try begins a numbered load and Fail ends it and starts the retry timer,
 * so the two form a loop until a load finishes. running_ records which timers the caller was asked
 * to start, and the caller must hand each firing back as TimerFired.
 */
#include "core/recovery_machine.h"

#include <cmath>
#include <utility>

namespace ev = recovery_event;
using Do = RecoveryAction::Kind;

// schedule_ reads times_, not the parameter, which has been moved from by then. This needs times_
// to stay declared before schedule_ in the class.
RecoveryMachine::RecoveryMachine(RecoveryTimes times, std::function<double()> random)
    : times_(std::move(times)),
      random_(std::move(random)),
      schedule_(times_.retry_steps, times_.settle) {}

std::vector<RecoveryAction> RecoveryMachine::Handle(const RecoveryEvent& event,
                                                    RecoveryClock::time_point now) {
  now_ = now;
  out_.clear();
  std::visit([this](const auto& of_a_kind) { On(of_a_kind); }, event);
  return std::move(out_);
}

bool RecoveryMachine::OfThisTry(LoadId load) const {
  const bool watching = state_ == State::kLoading || state_ == State::kShown;
  return watching && load.attempt == attempt_;
}

bool RecoveryMachine::OfThisNavigation(LoadId load) const {
  // navigation_ is 0 from Try until LoadStarted names a navigation, so no event passes here in
  // between.
  return OfThisTry(load) && navigation_ != 0 && load.navigation == navigation_ &&
         progress_ != LoadProgress::kEnded;
}

void RecoveryMachine::On(const ev::Start& event) {
  start_address_ = event.address;
  network_up_ = event.network_up;
  server_checkable_ = event.server_checkable;
  Try();
  // Read after Try, which has raised attempt_, so this is the number of the try just begun. 0
  // matches no try, as the first is 1.
  restart_attempt_ = event.after_network_restart ? attempt_ : 0;
}

void RecoveryMachine::Try() {
  StopTimer(RecoveryTimer::kRetry);
  StopTimer(RecoveryTimer::kServerCheck);
  state_ = State::kLoading;
  ++attempt_;
  navigation_ = 0;
  address_ = start_address_;
  progress_ = LoadProgress::kAwaitingAnswer;
  try_shown_page_ = probe_unanswered_ = early_try_ = false;
  responsive_ = true;
  pending_check_ = 0;
  out_.push_back({.kind = Do::kLoad, .load = {attempt_, 0}});
  StartTimer(RecoveryTimer::kAnswer, times_.no_response);
  StartTimer(RecoveryTimer::kProbe, times_.probe_interval);
}

// A crash counts after the page is shown too, since OfThisTry accepts kShown as well as kLoading.
void RecoveryMachine::On(const ev::ProcessEnded& event) {
  if (!OfThisTry(event.load)) return;
  if (event.why == ProcessEnd::kCrashed)
    Fail(Report(PageFailure::kCrashed, ""), LoadEnd::kUnderWay);
  else if (event.why == ProcessEnd::kMemoryLimit)
    Fail(Report(PageFailure::kMemoryLimit, ""), LoadEnd::kUnderWay);
  // Ended by the program: it knows why, and has said so.
}

// Two signs share the unresponsive timer: the engine's own report and an unanswered probe. The
// first one starts it, the second does not prolong it, and it stops only when both have cleared.
void RecoveryMachine::On(const ev::ResponsiveChanged& event) {
  if (!OfThisTry(event.load)) return;
  responsive_ = event.responsive;
  if (!responsive_ && !running_[Index(RecoveryTimer::kUnresponsive)])
    StartTimer(RecoveryTimer::kUnresponsive, times_.unresponsive);
  else if (responsive_ && !probe_unanswered_)
    StopTimer(RecoveryTimer::kUnresponsive);
}

void RecoveryMachine::On(const ev::ProbeAnswered& event) {
  if (!OfThisTry(event.load) || !probe_unanswered_) return;
  probe_unanswered_ = false;
  if (responsive_) StopTimer(RecoveryTimer::kUnresponsive);
}

void RecoveryMachine::On(const ev::TimerFired& event) {
  if (!running_[Index(event.timer)]) return;  // stopped since
  // Cleared before OnTimer runs, because a handler may start the same timer again, as kProbe does,
  // and that mark must stand.
  running_[Index(event.timer)] = false;
  OnTimer(event.timer);
}

void RecoveryMachine::OnTimer(RecoveryTimer timer) {
  switch (timer) {
    case RecoveryTimer::kRetry:
      Try();
      return;
    case RecoveryTimer::kAnswer: {
      // One timer covers both the wait for the first byte and the wait for the next; progress_
      // tells which of them ran out.
      const bool begun =
          progress_ == LoadProgress::kAnswering || progress_ == LoadProgress::kBodyIn;
      Fail(Report(begun ? PageFailure::kStalled : PageFailure::kNoResponse,
                  DescribeWait(times_.no_response)),
           LoadEnd::kUnderWay);
      return;
    }
    case RecoveryTimer::kProbe:
      // Started again before the early return, so probing resumes after a late answer. With 10 s
      // between probes and a 30 s limit, a probe sent 10 s into a try and never answered ends the
      // process at 40 s.
      StartTimer(RecoveryTimer::kProbe, times_.probe_interval);
      if (probe_unanswered_) return;
      probe_unanswered_ = true;
      out_.push_back({.kind = Do::kSendProbe, .load = {attempt_, navigation_}});
      if (!running_[Index(RecoveryTimer::kUnresponsive)])
        StartTimer(RecoveryTimer::kUnresponsive, times_.unresponsive);
      return;
    case RecoveryTimer::kUnresponsive:
      // Fail leaves the state at kWaiting, so a ProcessEnded event that follows for this load is
      // not reported as a second failure.
      out_.push_back({.kind = Do::kEndWebProcess});
      Fail(Report(PageFailure::kUnresponsive, DescribeWait(times_.unresponsive)),
           LoadEnd::kUnderWay);
      return;
    case RecoveryTimer::kServerCheck:
      // Returning without a new start ends the checks for this step. With a limit of 30 s, a try
      // due in 5 min is checked for about the first 4 min 30 s.
      if (next_try_ - now_ <= times_.server_check_from) return;  // the try itself is near
      pending_check_ = ++checks_;
      out_.push_back({.kind = Do::kCheckServer, .check = pending_check_});
      StartTimer(RecoveryTimer::kServerCheck, Spread(times_.server_check_interval));
      return;
  }
}

void RecoveryMachine::On(const ev::ServerAnswered& event) {
  // A late answer, to an earlier check or after the try has begun, is no news.
  if (state_ != State::kWaiting || event.check != pending_check_) return;
  pending_check_ = 0;
  if (event.status < 0 || event.status >= 500) return;
  Say(ServerBackNotice(start_address_));
  Try();
  // Set after Try, which clears it.
  early_try_ = true;
}

// Only a change from down to up counts. Unlike a try after a server check, this one leaves
// early_try_ false, so its failure takes a new step of the schedule.
void RecoveryMachine::On(const ev::NetworkChanged& event) {
  const bool came_back = event.up && !network_up_;
  network_up_ = event.up;
  if (!came_back || state_ != State::kWaiting) return;
  Say(NetworkBackNotice(start_address_));
  Try();
}

void RecoveryMachine::Fail(const FailureReport& report, LoadEnd end) {
  // 1. The failed load is over; its process is no longer watched.
  if (end == LoadEnd::kRefuse) out_.push_back({.kind = Do::kRefuseResponse});
  // Tested before the state changes below: a page already shown has no load to stop.
  if (end == LoadEnd::kUnderWay && state_ == State::kLoading)
    out_.push_back({.kind = Do::kStopLoading});
  state_ = State::kWaiting;
  progress_ = LoadProgress::kEnded;
  failing_ = true;
  probe_unanswered_ = false;
  for (RecoveryTimer timer :
       {RecoveryTimer::kAnswer, RecoveryTimer::kProbe, RecoveryTimer::kUnresponsive})
    StopTimer(timer);
  // 2. When the next try comes, and the line and screen that say so. A try
  // brought forward that fails leaves the step as it was, due when it was.
  const bool step_goes_on = std::exchange(early_try_, false) && now_ < next_try_;
  // If a 5 min step has its early try fail after 3 min, next_try_ stands, the wait is 2 min and
  // the schedule counts no failure. Once next_try_ has passed, the failure takes a new step.
  if (!step_goes_on) {
    const milliseconds step = schedule_.Failed(now_);
    next_try_ = now_ + (step >= times_.spread_from ? Spread(step) : step);
  }
  const auto wait = std::chrono::duration_cast<milliseconds>(next_try_ - now_);
  Say(FailureNotice(report, start_address_, wait), true);
  out_.push_back({.kind = Do::kShowWaiting, .report = report, .delay = wait});
  waiting_screen_shown_ = true;
  // A step that goes on needs this too, as the early Try stopped the timer.
  StartTimer(RecoveryTimer::kRetry, wait);
  // 3. A far try may come sooner, once a step: the server is checked meanwhile.
  if (!step_goes_on && server_checkable_ && wait > times_.server_check_from)
    StartTimer(RecoveryTimer::kServerCheck, Spread(times_.server_check_interval));
}

// Names the address the load has reached, which after a redirect is not start_address_.
FailureReport RecoveryMachine::Report(PageFailure failure, std::string detail) const {
  return {failure, address_, std::move(detail)};
}

void RecoveryMachine::Say(std::string line, bool failure) {
  out_.push_back({.kind = Do::kSay, .text = std::move(line), .failure = failure});
}

// A timer already running gets no stop first; the caller must take the second start as a restart,
// since each arriving byte prolongs the answer timer this way.
void RecoveryMachine::StartTimer(RecoveryTimer timer, milliseconds delay) {
  running_[Index(timer)] = true;
  out_.push_back({.kind = Do::kStartTimer, .delay = delay, .timer = timer});
}

void RecoveryMachine::StopTimer(RecoveryTimer timer) {
  if (!running_[Index(timer)]) return;
  running_[Index(timer)] = false;
  out_.push_back({.kind = Do::kStopTimer, .timer = timer});
}

milliseconds RecoveryMachine::Spread(milliseconds wait) const {
  // The factor runs from 0.9 to just under 1.1, so 300000 ms becomes 270000 to 330000 ms, and a
  // random number of 0.5 leaves it unchanged.
  const double factor = 0.9 + 0.2 * random_();
  return milliseconds(std::llround(static_cast<double>(wait.count()) * factor));
}
