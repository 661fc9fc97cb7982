// Runs the page's recovery machine on a clock of the test's own: events at
// given times go in, the timers it starts fire when their time comes, and
// every action comes out as one line, "<time>: <action>", for tables of
// event sequences and the actions they must give.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/recovery_machine.h"

namespace recovery_test {

inline const std::string kUrl = "http://board.example/";

// A run's lines, as the tables write them.
using Lines = std::vector<std::string>;
// `parts`, one after another.
Lines Join(std::initializer_list<Lines> parts);
// A failure at `at`: its line, and the waiting screen, both with `sentence`
// and the wait before the next try of kUrl.
Lines Fails(const std::string& at, const std::string& sentence, const std::string& wait);

// After `after` (with the timers that come due meanwhile), `event`; no event:
// only the time passes.
struct Step {
  milliseconds after{0};
  std::optional<RecoveryEvent> event;
};
using Steps = std::vector<Step>;

Steps Seq(std::initializer_list<Steps> parts);
Steps Wait(milliseconds time);
Steps After(milliseconds time, RecoveryEvent event);
Steps Then(RecoveryEvent event);

// Load `navigation` of try `attempt`.
inline LoadId L(int attempt, int navigation = 1) {
  return {attempt, navigation};
}
// The program starts with kUrl; the network is up.
Steps Start(bool server_checkable = false);
// A load that shows the page: started, answered `status` with a page,
// committed, its document in, finished.
Steps Loads(LoadId load, int status = 200, const std::string& address = kUrl);
// A load whose answer is `status` of `type`: started, then the answer.
Steps Answers(LoadId load, int status, const std::string& type = "text/html", bool can_show = true,
              bool attachment = false);
// A load that fails: started, then the engine's error.
Steps CannotConnect(LoadId load);
inline const std::string kRefusedText = "Could not connect to board.example: Connection refused";

class RecoveryRun {
 public:
  // `randoms` are the random numbers the machine gets, in turn, over and over.
  explicit RecoveryRun(RecoveryTimes times = DefaultRecoveryTimes(),
                       std::vector<double> randoms = {0.5});

  // Plays `steps`; returns this run's lines so far, without the timers' own
  // (theirs are in TimerLines()).
  const std::vector<std::string>& Play(const Steps& steps);
  const std::vector<std::string>& TimerLines() const { return timer_lines_; }
  // Whether each probe is answered at once, as a healthy web process does
  // (then its lines go with the timers'); yes at first.
  void AnswerProbes(bool answer) { answer_probes_ = answer; }
  // Whether each try of the start address shows the page at once; no at first.
  void ServeThePage(bool serve) { serve_page_ = serve; }
  // Each try of the start address is answered at once with `status` (a
  // server error, say), and each light check of the server with
  // `check_status`; 0: neither is (as at first).
  void AnswerEachTry(int status, int check_status) {
    try_status_ = status;
    check_status_ = check_status;
  }
  // The timers running now, as "retry", "probe" ...
  std::vector<std::string> Running() const;
  // The try the machine asked for last.
  int LastTry() const { return last_try_; }

 private:
  void Feed(const RecoveryEvent& event);
  void AdvanceBy(milliseconds time);

  bool answer_probes_ = true;
  bool serve_page_ = false;
  int try_status_ = 0;
  int check_status_ = 0;
  int last_try_ = 0;
  std::vector<double> randoms_;
  std::size_t next_random_ = 0;
  RecoveryMachine machine_;
  const RecoveryClock::time_point start_{};
  RecoveryClock::time_point now_{};
  std::map<RecoveryTimer, RecoveryClock::time_point> due_;
  std::vector<std::string> lines_;
  std::vector<std::string> timer_lines_;
};

}  // namespace recovery_test
