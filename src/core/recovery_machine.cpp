#include "core/recovery_machine.h"

#include <cmath>
#include <utility>

using Kind = RecoveryEvent::Kind;
using Do = RecoveryAction::Kind;

RecoveryMachine::RecoveryMachine(RecoveryTimes times, std::function<double()> random)
    : times_(std::move(times)),
      random_(std::move(random)),
      schedule_(times_.retry_steps, times_.settle) {}

std::vector<RecoveryAction> RecoveryMachine::Handle(const RecoveryEvent& event,
                                                    RecoveryClock::time_point now) {
  now_ = now;
  out_.clear();
  switch (event.kind) {
    case Kind::kStart:
      start_address_ = event.address;
      network_up_ = event.flag;
      server_checkable_ = event.status != 0;
      Try();
      restart_attempt_ = event.restart ? attempt_ : 0;
      break;
    case Kind::kProcessEnded:
    case Kind::kResponsiveChanged:
    case Kind::kProbeAnswered:
      // The web process serves the whole try: any of its loads will do.
      if (Watching() && event.load.attempt == attempt_) OnProcessEvent(event);
      break;
    case Kind::kServerAnswered:
      OnServerAnswered(event);
      break;
    case Kind::kNetworkChanged:
      OnNetworkChanged(event.flag);
      break;
    case Kind::kTimerFired:
      if (running_[Index(event.timer)]) {
        running_[Index(event.timer)] = false;
        OnTimer(event.timer);
      }
      break;
    default:
      if (Watching() && event.load.attempt == attempt_) OnLoadEvent(event);
      break;
  }
  return std::move(out_);
}

void RecoveryMachine::Try() {
  StopTimer(RecoveryTimer::kRetry);
  StopTimer(RecoveryTimer::kServerCheck);
  schedule_.Trying();
  state_ = RecoveryState::kLoading;
  ++attempt_;
  navigation_ = 0;
  address_ = start_address_;
  answer_begun_ = body_received_ = navigation_ended_ = page_loaded_ = probe_waiting_ = false;
  responsive_ = true;
  pending_check_ = 0;
  early_try_ = false;
  out_.push_back({.kind = Do::kLoad, .load = {attempt_, 0}});
  StartTimer(RecoveryTimer::kAnswer, times_.no_response);
  StartTimer(RecoveryTimer::kProbe, times_.probe_interval);
}

void RecoveryMachine::OnProcessEvent(const RecoveryEvent& event) {
  switch (event.kind) {
    case Kind::kProcessEnded:
      if (event.process_end == ProcessEnd::kCrashed)
        Fail(Report(PageFailure::kCrashed, ""), LoadEnd::kUnderWay);
      else if (event.process_end == ProcessEnd::kMemoryLimit)
        Fail(Report(PageFailure::kMemoryLimit, ""), LoadEnd::kUnderWay);
      // Ended by the program: it knows why, and has said so.
      return;
    case Kind::kResponsiveChanged:
      responsive_ = event.flag;
      if (!responsive_ && !running_[Index(RecoveryTimer::kUnresponsive)])
        StartTimer(RecoveryTimer::kUnresponsive, times_.unresponsive);
      else if (responsive_ && !probe_waiting_)
        StopTimer(RecoveryTimer::kUnresponsive);
      return;
    case Kind::kProbeAnswered:
      if (!probe_waiting_) return;
      probe_waiting_ = false;
      if (responsive_) StopTimer(RecoveryTimer::kUnresponsive);
      return;
    default:
      return;
  }
}

void RecoveryMachine::OnTimer(RecoveryTimer timer) {
  switch (timer) {
    case RecoveryTimer::kRetry:
      Try();
      return;
    case RecoveryTimer::kAnswer:
      Fail(Report(answer_begun_ ? PageFailure::kStalled : PageFailure::kNoResponse,
                  DescribeWait(times_.no_response)),
           LoadEnd::kUnderWay);
      return;
    case RecoveryTimer::kProbe:
      StartTimer(RecoveryTimer::kProbe, times_.probe_interval);
      if (probe_waiting_) return;
      probe_waiting_ = true;
      out_.push_back({.kind = Do::kSendProbe, .load = {attempt_, navigation_}});
      if (!running_[Index(RecoveryTimer::kUnresponsive)])
        StartTimer(RecoveryTimer::kUnresponsive, times_.unresponsive);
      return;
    case RecoveryTimer::kUnresponsive:
      out_.push_back({.kind = Do::kEndWebProcess});
      Fail(Report(PageFailure::kUnresponsive, DescribeWait(times_.unresponsive)),
           LoadEnd::kUnderWay);
      return;
    case RecoveryTimer::kServerCheck:
      if (next_try_ - now_ <= times_.server_check_from) return;  // the try itself is near
      pending_check_ = ++checks_;
      out_.push_back({.kind = Do::kCheckServer, .check = pending_check_});
      StartTimer(RecoveryTimer::kServerCheck, Spread(times_.server_check_interval));
      return;
  }
}

void RecoveryMachine::OnServerAnswered(const RecoveryEvent& event) {
  // A late answer, to an earlier check or after the try has begun, is no news.
  if (state_ != RecoveryState::kWaiting || event.check != pending_check_) return;
  pending_check_ = 0;
  if (event.status < 0 || event.status >= 500) return;
  Say(ServerBackNotice(start_address_));
  Try();
  early_try_ = true;
}

void RecoveryMachine::OnNetworkChanged(bool up) {
  const bool came_back = up && !network_up_;
  network_up_ = up;
  if (!came_back || state_ != RecoveryState::kWaiting || !schedule_.NetworkBack(now_)) return;
  Say(NetworkBackNotice(start_address_));
  Try();
}

void RecoveryMachine::Fail(const FailureReport& report, LoadEnd end) {
  // 1. The failed load is over; its process is no longer watched.
  if (end == LoadEnd::kRefuse) out_.push_back({.kind = Do::kRefuseResponse});
  if (end == LoadEnd::kUnderWay && state_ == RecoveryState::kLoading)
    out_.push_back({.kind = Do::kStopLoading});
  state_ = RecoveryState::kWaiting;
  navigation_ended_ = true;
  failing_ = true;
  probe_waiting_ = false;
  for (RecoveryTimer timer :
       {RecoveryTimer::kAnswer, RecoveryTimer::kProbe, RecoveryTimer::kUnresponsive})
    StopTimer(timer);
  // 2. When the next try comes, and the line and screen that say so. A try
  // brought forward that fails leaves the step as it was, due when it was.
  const bool step_goes_on = std::exchange(early_try_, false) && now_ < next_try_;
  if (!step_goes_on) {
    const milliseconds step = schedule_.Failed(now_);
    next_try_ = now_ + (step >= times_.spread_from ? Spread(step) : step);
  }
  const auto wait = std::chrono::duration_cast<milliseconds>(next_try_ - now_);
  Say(FailureNotice(report, start_address_, wait), true);
  out_.push_back({.kind = Do::kShowWaiting, .report = report, .delay = wait});
  waiting_shown_ = true;
  StartTimer(RecoveryTimer::kRetry, wait);
  // 3. A far try may come sooner, once a step: the server is checked meanwhile.
  if (!step_goes_on && server_checkable_ && wait > times_.server_check_from)
    StartTimer(RecoveryTimer::kServerCheck, Spread(times_.server_check_interval));
}

FailureReport RecoveryMachine::Report(PageFailure failure, std::string detail) const {
  return {failure, address_, std::move(detail)};
}

void RecoveryMachine::Say(std::string line, bool failure) {
  out_.push_back({.kind = Do::kSay, .text = std::move(line), .failure = failure});
}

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
  const double factor = 0.9 + 0.2 * random_();
  return milliseconds(std::llround(static_cast<double>(wait.count()) * factor));
}
