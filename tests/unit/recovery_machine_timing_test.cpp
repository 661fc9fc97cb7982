// The page's recovery over time: which timers run in each state, the spread
// of long waits, the light checks of the server while a try is far, and a
// web process that is killed again and again.
#include <gtest/gtest.h>

#include "recovery_run.h"

namespace recovery_test {
namespace {

using namespace std::chrono_literals;
namespace Ev = recovery_event;

const std::string U = kUrl;
const std::string kRefused = "could not load " + U + " (" + kRefusedText + ")";

RecoveryTimes WithSteps(std::vector<milliseconds> steps) {
  RecoveryTimes times = DefaultRecoveryTimes();
  times.retry_steps = std::move(steps);
  return times;
}

// The refused connection's failure at `at`, the next try after `wait`.
Lines Refused(const std::string& at, const std::string& wait) {
  return Fails(at, kRefused, wait);
}

TEST(RecoveryMachineTimers, OnlyTheProbeRunsWhileShownAndOnlyTheRetryWhileWaiting) {
  RecoveryRun run;
  run.Play(Seq({Start(), Loads(L(1))}));
  EXPECT_EQ(run.Running(), Lines{"probe"});
  run.Play(After(1s, Ev::ProcessEnded{L(1), ProcessEnd::kCrashed}));
  EXPECT_EQ(run.Running(), Lines{"retry"});
  run.Play(Wait(1s));
  EXPECT_EQ(run.Running(), (Lines{"answer", "probe"}));
}

TEST(RecoveryMachineTimers, ATimerThatIsNotRunningChangesNothing) {
  RecoveryMachine machine(DefaultRecoveryTimes(), [] { return 0.5; });
  const RecoveryClock::time_point now{};
  machine.Handle(Ev::Start{U, true, true}, now);
  for (RecoveryTimer timer :
       {RecoveryTimer::kRetry, RecoveryTimer::kUnresponsive, RecoveryTimer::kServerCheck})
    EXPECT_TRUE(machine.Handle(Ev::TimerFired{timer}, now).empty());
  // The try goes on as before: its load, once started and finished, is the page.
  std::vector<RecoveryAction> last;
  for (const Step& step : Loads(L(1))) last = machine.Handle(*step.event, now);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back().kind, RecoveryAction::Kind::kPageShown);
}

TEST(RecoveryMachineSpread, LongWaitsAreSpreadByATenthAndTheLinesSayTheWaitUsed) {
  const struct {
    milliseconds step;
    double random;
    milliseconds wait;
    const char* text;
  } cases[] = {{5min, 0.0, 270s, "4 min 30 s"},
               {5min, 0.75, 315s, "5 min 15 s"},
               {30min, 0.25, 1710s, "28 min 30 s"},
               {1min, 0.0, 60s, "1 min"}};  // shorter steps are never spread
  for (const auto& row : cases) {
    RecoveryRun run(WithSteps({row.step}), {row.random});
    EXPECT_EQ(run.Play(Seq({Start(), CannotConnect(L(1)), Wait(row.wait)})),
              Join({{"0 ms: load try 1"},
                    Refused("0 ms", row.text),
                    {std::string(row.text) + ": load try 2"}}))
        << row.text;
  }
}

// The server of a start address that can be checked, with the next try 2 min away.
struct CheckRow {
  const char* name;
  Steps steps;
  Lines lines;
};

void PrintTo(const CheckRow& row, std::ostream* out) {
  *out << row.name;
}

Lines Checks(int first, int last, int every_s) {
  Lines lines;
  for (int check = first; check <= last; ++check)
    lines.push_back(DescribeWait(std::chrono::seconds(check * every_s)) + ": check the server #" +
                    std::to_string(check));
  return lines;
}

const std::string kServerBack = "say: the server answers again; loading " + U + " now";

const CheckRow kCheckRows[] = {
    {"AnAnswerBelow500BringsTheTryForward",
     Seq({Wait(10s), Then(Ev::ServerAnswered{1, -1}), Wait(10s), Then(Ev::ServerAnswered{2, 503}),
          Wait(10s), Then(Ev::ServerAnswered{3, 404}), Loads(L(2))}),
     Join({Checks(1, 3, 10),
           {"30 s: " + kServerBack, "30 s: load try 2", "30 s: hide the waiting screen",
            "30 s: say: " + U + " is shown again", "30 s: page shown: " + U}})},
    {"AConnectionIsAnAnswer", Seq({Wait(10s), Then(Ev::ServerAnswered{1, 0})}),
     Join({Checks(1, 1, 10), {"10 s: " + kServerBack, "10 s: load try 2"}})},
    {"ChecksEndWhenTheTryIsNear", Wait(2min), Join({Checks(1, 8, 10), {"2 min: load try 2"}})},
    // The early try fails: the step that was due goes on, to its own time,
    // with no check meanwhile; then the checks come again.
    {"AFailedEarlyTryKeepsTheStepThatWasDue",
     Seq({Wait(10s), Then(Ev::ServerAnswered{1, 200}), CannotConnect(L(2)), Wait(110s),
          CannotConnect(L(3)), Wait(10s)}),
     Join({Checks(1, 1, 10),
           {"10 s: " + kServerBack, "10 s: load try 2"},
           Refused("10 s", "1 min 50 s"),
           {"2 min: load try 3"},
           Refused("2 min", "2 min"),
           {"2 min 10 s: check the server #2"}})},
    {"LateAnswersAreNoNews",
     Seq({Wait(20s), Then(Ev::ServerAnswered{1, 200}), Wait(100s), CannotConnect(L(2)),
          Then(Ev::ServerAnswered{2, 200}), Then(Ev::ServerAnswered{8, 200})}),
     Join({Checks(1, 8, 10), {"2 min: load try 2"}, Refused("2 min", "2 min")})},
};

class RecoveryMachineCheckTest : public ::testing::TestWithParam<CheckRow> {};

TEST_P(RecoveryMachineCheckTest, ChecksTheServerEvery10sWhileTheTryIsMoreThan30sAway) {
  RecoveryRun run(WithSteps({2min}));
  const Lines lines = run.Play(Seq({Start(true), CannotConnect(L(1)), GetParam().steps}));
  EXPECT_EQ(lines, Join({{"0 ms: load try 1"}, Refused("0 ms", "2 min"), GetParam().lines}));
}

INSTANTIATE_TEST_SUITE_P(Answers, RecoveryMachineCheckTest, ::testing::ValuesIn(kCheckRows),
                         [](const ::testing::TestParamInfo<CheckRow>& info) {
                           return std::string(info.param.name);
                         });

TEST(RecoveryMachineChecks, AreSpreadAndNeverMadeWhenTheTryIsNearOrTheAddressHasNoServer) {
  RecoveryRun spread(WithSteps({2min}), {0.0});
  EXPECT_EQ(spread.Play(Seq({Start(true), CannotConnect(L(1)), Wait(2min)})),
            Join({{"0 ms: load try 1"},
                  Refused("0 ms", "2 min"),
                  Checks(1, 9, 9),
                  {"2 min: load try 2"}}));
  RecoveryRun near(WithSteps({30s}));
  EXPECT_EQ(near.Play(Seq({Start(true), CannotConnect(L(1)), Wait(30s)})),
            Join({{"0 ms: load try 1"}, Refused("0 ms", "30 s"), {"30 s: load try 2"}}));
  RecoveryRun no_server(WithSteps({2min}));
  EXPECT_EQ(no_server.Play(Seq({Start(false), CannotConnect(L(1)), Wait(2min)})),
            Join({{"0 ms: load try 1"}, Refused("0 ms", "2 min"), {"2 min: load try 2"}}));
}

// A server that answers a HEAD with 200 and a GET with 500, for 10 minutes:
// each step brings at most one try forward, and every wait announced is the
// one used.
TEST(RecoveryMachineChecks, BringATryForwardAtMostOnceAStepAndNeverMoveTheSchedule) {
  RecoveryRun run;
  run.AnswerEachTry(500, 200);
  const Lines lines = run.Play(Seq({Start(true), Wait(10min)}));
  Lines tries, waits;
  for (const std::string& line : lines) {
    if (line.find(": load try ") != std::string::npos)
      tries.push_back(line.substr(0, line.find(':')));
    const std::size_t in = line.rfind(" | in ");
    if (in != std::string::npos) waits.push_back(line.substr(in + 6));
  }
  // The steps' own tries at 0, 1 s, 6 s, 36 s, 96 s and 396 s, and one
  // early try in each step that is checked (the waits over 30 s).
  EXPECT_EQ(tries, (Lines{"0 ms", "1 s", "6 s", "36 s", "46 s", "1 min 36 s", "1 min 46 s",
                          "6 min 36 s", "6 min 46 s"}));
  EXPECT_EQ(waits, (Lines{"1 s", "5 s", "30 s", "1 min", "50 s", "5 min", "4 min 50 s", "10 min",
                          "9 min 50 s"}));
}

TEST(RecoveryMachineCrashLoop, OnlyThePageProcessEndingMovesTheScheduleOn) {
  // The web process killed every 2 s, 15 times, while the server is fine.
  RecoveryRun run;
  run.ServeThePage(true);
  run.Play(Start());
  for (int kill = 0; kill < 15; ++kill) {
    run.Play(Wait(2s));
    run.Play(Then(Ev::ProcessEnded{L(run.LastTry()), ProcessEnd::kCrashed}));
  }
  const std::string crashed = "the page's process ended (crashed)";
  auto fails = [&](const std::string& at, const std::string& wait) {
    return Lines{at + ": say: " + crashed + "; loading " + U + " again in " + wait,
                 at + ": waiting screen: " + U + " | " + crashed + " | in " + wait};
  };
  auto back = [&](const std::string& at, int attempt) {
    return Lines{at + ": load try " + std::to_string(attempt), at + ": hide the waiting screen",
                 at + ": say: " + U + " is shown again", at + ": page shown: " + U};
  };
  EXPECT_EQ(run.Play(Wait(10s)), Join({{"0 ms: load try 1", "0 ms: page shown: " + U},
                                       fails("2 s", "1 s"),
                                       back("3 s", 2),
                                       fails("4 s", "5 s"),
                                       back("9 s", 3),
                                       fails("10 s", "30 s"),
                                       back("40 s", 4)}));
}

}  // namespace
}  // namespace recovery_test
