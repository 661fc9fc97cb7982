/*
 * Feeds lists of timed events to a recovery machine and writes down what it asks for. Play takes
 * each step in turn: AdvanceBy moves the clock and fires the timers that come due, then Feed hands
 * over the step's event. Feed applies the returned actions to the timers in due_, writes each as a
 * line, and feeds itself the answers the run is set to give. The free functions build steps and
 * expected lines, so Fails has to keep to the wording of Describe.
 */
#include "recovery_run.h"

#include <algorithm>

namespace recovery_test {
namespace {

using Do = RecoveryAction::Kind;

const char* TimerName(RecoveryTimer timer) {
  switch (timer) {
    case RecoveryTimer::kRetry:
      return "retry";
    case RecoveryTimer::kAnswer:
      return "answer";
    case RecoveryTimer::kProbe:
      return "probe";
    case RecoveryTimer::kUnresponsive:
      return "unresponsive";
    case RecoveryTimer::kServerCheck:
      return "server check";
  }
  return "?";
}

std::string Describe(const RecoveryAction& action) {
  // Only the probe's line names the navigation too: 2.1 is try 2, navigation 1.
  const std::string load =
      std::to_string(action.load.attempt) + "." + std::to_string(action.load.navigation);
  switch (action.kind) {
    case Do::kLoad:
      return "load try " + std::to_string(action.load.attempt);
    case Do::kStopLoading:
      return "stop loading";
    case Do::kRefuseResponse:
      return "refuse the answer";
    case Do::kEndWebProcess:
      return "end the web process";
    case Do::kShowWaiting:
      return "waiting screen: " + action.report.address + " | " + DescribeFailure(action.report) +
             " | in " + DescribeWait(action.delay);
    case Do::kHideWaiting:
      return "hide the waiting screen";
    case Do::kSay:
      return "say: " + action.text;
    case Do::kPageShown:
      return "page shown: " + action.text;
    case Do::kSendProbe:
      return "probe " + load;
    case Do::kCheckServer:
      return "check the server #" + std::to_string(action.check);
    case Do::kStartTimer:
      return std::string("start ") + TimerName(action.timer) + " " + DescribeWait(action.delay);
    case Do::kStopTimer:
      return std::string("stop ") + TimerName(action.timer);
  }
  return "?";
}

}  // namespace

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Lines Fails(const std::string& at, const std::string& sentence, const std::string& wait) {
  return {at + ": say: " + sentence + "; loading " + kUrl + " again in " + wait,
          at + ": waiting screen: " + kUrl + " | " + sentence + " | in " + wait};
}

Steps Seq(std::initializer_list<Steps> parts) {
  Steps all;
  for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Steps Wait(milliseconds time) {
  return {{time, std::nullopt}};
}

Steps After(milliseconds time, RecoveryEvent event) {
  return {{time, std::move(event)}};
}

Steps Then(RecoveryEvent event) {
  return {{milliseconds(0), std::move(event)}};
}

Steps Start(bool server_checkable) {
  return Then(recovery_event::Start{kUrl, true, server_checkable});
}

// No time passes between the five events. The false in the last one stands for a page with
// content; with true, the empty page's row expects a failure.
Steps Loads(LoadId load, int status, const std::string& address) {
  return {{{}, recovery_event::LoadStarted{load, address}},
          {{}, recovery_event::Response{load, address, status, "text/html", true, false}},
          {{}, recovery_event::Committed{load, address}},
          {{}, recovery_event::BodyReceived{load}},
          {{}, recovery_event::Finished{load, false}}};
}

// Stops before Committed, so the row says what becomes of the answer.
Steps Answers(LoadId load, int status, const std::string& type, bool can_show, bool attachment) {
  return {{{}, recovery_event::LoadStarted{load, kUrl}},
          {{}, recovery_event::Response{load, kUrl, status, type, can_show, attachment}}};
}

Steps CannotConnect(LoadId load) {
  return {{{}, recovery_event::LoadStarted{load, kUrl}},
          {{}, recovery_event::Failed{load, kUrl, LoadError::kOther, kRefusedText}}};
}

// `randoms` must not be empty, as the index is taken modulo its size. The lambda keeps `this`, so
// a run has to stay where it was built.
RecoveryRun::RecoveryRun(RecoveryTimes times, std::vector<double> randoms)
    : randoms_(std::move(randoms)),
      machine_(std::move(times), [this] { return randoms_[next_random_++ % randoms_.size()]; }),
      now_(start_) {}

// The clock, timers and lines carry on from the last call, and the reference returned also sees
// the lines that later calls add.
const std::vector<std::string>& RecoveryRun::Play(const Steps& steps) {
  for (const Step& step : steps) {
    AdvanceBy(step.after);
    if (step.event) Feed(*step.event);
  }
  return lines_;
}

std::vector<std::string> RecoveryRun::Running() const {
  std::vector<std::string> names;
  for (const auto& [timer, due] : due_) names.push_back(TimerName(timer));
  return names;
}

void RecoveryRun::Feed(const RecoveryEvent& event) {
  const std::string when = DescribeWait(std::chrono::duration_cast<milliseconds>(now_ - start_));
  // Held back until the loop is done: an answer may start or stop timers, and the actions still to
  // come from this event could then undo that.
  std::vector<RecoveryEvent> answers;
  for (const RecoveryAction& action : machine_.Handle(event, now_)) {
    // A timer has one due time, so starting a running one moves it.
    if (action.kind == Do::kStartTimer) due_[action.timer] = now_ + action.delay;
    if (action.kind == Do::kStopTimer) due_.erase(action.timer);
    const bool answered_probe = action.kind == Do::kSendProbe && answer_probes_;
    if (answered_probe) answers.push_back(recovery_event::ProbeAnswered{action.load});
    const bool mechanics =
        action.kind == Do::kStartTimer || action.kind == Do::kStopTimer || answered_probe;
    (mechanics ? timer_lines_ : lines_).push_back(when + ": " + Describe(action));
    if (action.kind == Do::kLoad) last_try_ = action.load.attempt;
    if (action.kind == Do::kLoad && (serve_page_ || try_status_ != 0)) {
      const Steps page = serve_page_ ? Loads(L(action.load.attempt))
                                     : Answers(L(action.load.attempt), try_status_);
      for (const Step& step : page) answers.push_back(*step.event);
    }
    if (action.kind == Do::kCheckServer && check_status_ != 0)
      answers.push_back(recovery_event::ServerAnswered{action.check, check_status_});
  }
  for (const RecoveryEvent& answer : answers) Feed(answer);
}

void RecoveryRun::AdvanceBy(milliseconds time) {
  // With 46 s to pass and the answer timer due at 45 s, the clock goes to 45 s, the failure starts
  // a 1 s retry, and that fires at 46 s in the same call.
  const RecoveryClock::time_point until = now_ + time;
  for (;;) {
    // Of timers due together, the first in RecoveryTimer's order fires first.
    auto next = std::min_element(due_.begin(), due_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    // A timer due exactly at `until` still fires, so Wait(1s) is enough for a 1 s retry.
    if (next == due_.end() || next->second > until) break;
    const RecoveryTimer timer = next->first;
    now_ = next->second;
    // Taken out before Feed, as the machine may start the same timer again while it handles the
    // event.
    due_.erase(next);
    Feed(recovery_event::TimerFired{timer});
  }
  now_ = until;
}

}  // namespace recovery_test
