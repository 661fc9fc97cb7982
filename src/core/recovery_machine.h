// The page's recovery as one state machine: when a load of the start address
// or the page's web process fails, it says so, shows the waiting screen and
// loads the start address again on the retry schedule. Pure logic: the caller
// turns the engine's signals into events, carries out the actions returned,
// and passes the time.
//
// States: kLoading (a load of the start address, or of the page's own next
// page, is under way), kShown (the page has loaded), kWaiting (a failure was
// reported; the waiting screen shows until the next try). Each try of the
// start address is numbered; every load event names its try and, within it,
// its navigation (1 is the try's own load, later ones are pages the page went
// to by itself), so that no event of an earlier load is taken for the
// current one.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/recovery_events.h"

class RecoveryMachine {
 public:
  // `random` returns numbers from 0 up to (not including) 1: the spread of
  // long waits and of the server checks, so that a fleet never retries in step.
  RecoveryMachine(RecoveryTimes times, std::function<double()> random);

  // `event` happened at `now`: what to do, in order. An answer that must not
  // be shown gives kRefuseResponse among them, in the same call.
  std::vector<RecoveryAction> Handle(const RecoveryEvent& event, RecoveryClock::time_point now);

 private:
  enum class State { kIdle, kLoading, kShown, kWaiting };
  // How far the current navigation has come.
  enum class LoadProgress {
    kAwaitingAnswer,  // no byte of its answer yet
    kAnswering,       // its answer has begun: the answer timer waits for the next byte
    kBodyIn,          // its document has all come: nothing more is timed
    kEnded,           // it finished, failed or was cancelled: its later events are old news
  };
  // What becomes of the failed load itself.
  enum class LoadEnd { kUnderWay, kEnded, kRefuse };

  void On(const recovery_event::Start& event);
  void On(const recovery_event::LoadStarted& event);
  void On(const recovery_event::Redirected& event);
  void On(const recovery_event::Response& event);
  void On(const recovery_event::DataArrived& event);
  void On(const recovery_event::BodyReceived& event);
  void On(const recovery_event::Committed& event);
  void On(const recovery_event::Finished& event);
  void On(const recovery_event::Failed& event);
  void On(const recovery_event::ProcessEnded& event);
  void On(const recovery_event::ResponsiveChanged& event);
  void On(const recovery_event::ProbeAnswered& event);
  void On(const recovery_event::ServerAnswered& event);
  void On(const recovery_event::NetworkChanged& event);
  void On(const recovery_event::TimerFired& event);

  // `load` belongs to this try, while the try is watched (any of its
  // navigations: the web process serves them all) ...
  bool OfThisTry(LoadId load) const;
  // ... and is its current navigation, not yet ended.
  bool OfThisNavigation(LoadId load) const;
  void Try();
  void Fail(const FailureReport& report, LoadEnd end);
  // The answer has begun, or more of it came.
  void AnswerGoesOn();
  void OnTimer(RecoveryTimer timer);
  // `failure`: the line tells of a failure, not of a recovery.
  void Say(std::string line, bool failure = false);
  void StartTimer(RecoveryTimer timer, milliseconds delay);
  void StopTimer(RecoveryTimer timer);
  // `wait` moved by up to a tenth either way, at random.
  milliseconds Spread(milliseconds wait) const;
  FailureReport Report(PageFailure failure, std::string detail) const;

  static std::size_t Index(RecoveryTimer timer) { return static_cast<std::size_t>(timer); }

  const RecoveryTimes times_;
  const std::function<double()> random_;
  RetrySchedule schedule_;
  State state_ = State::kIdle;

  std::string start_address_;
  bool network_up_ = true;
  bool server_checkable_ = false;

  // The current load, the address it is at, and how far it has come.
  int attempt_ = 0;
  int navigation_ = 0;
  std::string address_;
  LoadProgress progress_ = LoadProgress::kAwaitingAnswer;
  // This try has shown a page, at this address: a page's own load that is
  // cancelled leaves it.
  bool try_shown_page_ = false;
  std::string shown_address_;
  // Failures since the page was last shown, for the line when it is back.
  bool failing_ = false;
  bool waiting_screen_shown_ = false;

  // A probe was sent and has no answer yet; whether the process said it answers.
  bool probe_unanswered_ = false;
  bool responsive_ = true;
  // The checks of the server so far, and the one whose answer counts (0: none).
  int checks_ = 0;
  int pending_check_ = 0;
  // When the next try is due, while the machine waits.
  RecoveryClock::time_point next_try_{};
  // The try under way was brought forward by a check: should it fail, the
  // step that was due goes on, to its own try, with no check meanwhile.
  bool early_try_ = false;
  // The try made just after the engine's network process was ended on
  // purpose (0: none): the engine losing that process under it is no failure.
  int restart_attempt_ = 0;
  std::array<bool, kRecoveryTimerCount> running_{};
  // While an event is handled: its time and the actions so far.
  RecoveryClock::time_point now_{};
  std::vector<RecoveryAction> out_;
};
