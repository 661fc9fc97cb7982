// The page's recovery as a table: event sequences at the times given, and
// every action they must give, for each trouble the page can meet, and for
// events that come late or out of order.
#include <gtest/gtest.h>

#include "recovery_run.h"

namespace recovery_test {
namespace {

using namespace std::chrono_literals;
namespace Ev = recovery_event;

// The strings here and the table below are built at program start, in the order they stand in the
// file. A string that a row uses must therefore stand above kRows; below it, the row would copy a
// string not yet constructed.
const std::string U = kUrl;

// The count goes on through the whole run. It doesn't go back to 1 after a page was shown or after
// a second Start, so the row that restarts at 5 s after one try expects Tries("5 s", 2).
Lines Tries(const std::string& at, int attempt) {
  return {at + ": load try " + std::to_string(attempt)};
}
// A try after failures shows the page.
Lines Back(const std::string& at) {
  // Order counts, since lines are compared one by one: the waiting screen goes first, then the
  // message, then the page. A first try that succeeds has no waiting screen to hide and gives
  // Shown alone.
  return {at + ": hide the waiting screen", at + ": say: " + U + " is shown again",
          at + ": page shown: " + U};
}
// For a page with no failure before it: the first try, or a move within a page already up. Pass
// `address` when the page went elsewhere, such as U + "next".
Lines Shown(const std::string& at, const std::string& address = U) {
  return {at + ": page shown: " + address};
}
// Stands before Fails at the same time: when a time limit runs out, the load is stopped first and
// the failure told after. A load that the engine ended with an error has no such line.
Lines Stops(const std::string& at) {
  return {at + ": stop loading"};
}
// For a first answer turned down as it arrives; Fails follows at the same time. An answer to a
// later navigation that can't be shown gives no such line: the row with file.zip expects nothing
// until the crash at 10 s.
Lines Refuses(const std::string& at) {
  return {at + ": refuse the answer"};
}

// The time passes first, so a timer due within `after` fires before the process ends. A crash
// during the wait for the next try gives no line: after a refusal at 0 ms and Crash(500ms, L(1)),
// try 2 still comes at 1 s.
Steps Crash(milliseconds after, LoadId load) {
  return After(after, Ev::ProcessEnded{load, ProcessEnd::kCrashed});
}
// The text is empty because the failure's sentence comes from the answer itself, such as its
// status 503. The refusal and this error together must give one failure, not two, or the next try
// would wait 5 s and not 1 s.
Steps RefusedEnds(LoadId load) {
  return Then(Ev::Failed{load, U, LoadError::kRefused, ""});
}
// The answer of `load` began; then a byte each second for `seconds` s.
Steps Trickles(LoadId load, int seconds) {
  // Neither BodyReceived nor Finished is fed, so the row decides how the load ends. With 0 seconds
  // the answer began and brought no byte, as the empty page's row needs.
  Steps steps = Seq({Then(Ev::LoadStarted{load, U}),
                     Then(Ev::Response{load, U, 200, "text/html", true, false}),
                     Then(Ev::Committed{load, U})});
  // Each byte starts the 45 s limit anew. After ten bytes the last came at 10 s, so the silence is
  // stopped at 55 s; sixty bytes run well past 45 s and the page is still shown, at 1 min.
  for (int second = 0; second < seconds; ++second) steps.push_back({1s, Ev::DataArrived{load}});
  return steps;
}

const std::string kCrashed = "the page's process ended (crashed)";
// The words in brackets are the engine's own text, which CannotConnect feeds in and the failure
// passes on unchanged.
const std::string kRefused = "could not load " + U + " (" + kRefusedText + ")";
// Here the event's text is empty, so the words in brackets are the program's own, chosen by
// LoadError::kRestrictedPort.
const std::string kRestrictedPort =
    "could not load " + U + " (the engine does not load pages from that port)";
// Fed in with LoadError::kNetworkGone. In the restart's row it comes twice: try 2's brings try 3
// at once with no failure told, and try 3's ends up in a failure's sentence, with the usual wait
// of 1 s.
const std::string kLost = "WebKit encountered an internal error";

// The comparison is exact, so an action too many fails a row just as a missing one does. Only
// timer starts and stops, and probes answered at once, are kept out of it.
struct Row {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  Steps steps;
  // Times here count from the run's start, while those in `steps` count from the step before: a
  // crash 61 s in is at "1 min 1 s".
  Lines lines;
  // When set, probes stay unanswered and their lines show up in `lines`: the first comes 10 s
  // after the page is shown, and the process is ended 30 s later, at 40 s.
  bool process_hangs = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace.
// Without it a failed row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// Failures in a row wait 1 s, 5 s, 30 s, then 1 min, and the rows add these up: a crash at 2 s
// gives try 2 at 3 s, and one at 5 s gives try 3 at 10 s. One Wait may pass several timers: 46 s
// covers the 45 s limit and the 1 s wait after it. In a LoadId the first number is the try and the
// second a navigation within it, so L(1, 2) is still part of try 1.
const Row kRows[] = {
    {"PageLoads", Seq({Start(), Loads(L(1))}), Join({Tries("0 ms", 1), Shown("0 ms")})},
    {"WebProcessKilledTwice",
     Seq({Start(), Loads(L(1)), Crash(2s, L(1)), Wait(1s), Loads(L(2)), Crash(2s, L(2)), Wait(5s),
          Loads(L(3))}),
     Join({Tries("0 ms", 1), Shown("0 ms"), Fails("2 s", kCrashed, "1 s"), Tries("3 s", 2),
           Back("3 s"), Fails("5 s", kCrashed, "5 s"), Tries("10 s", 3), Back("10 s")})},
    {"ServerDownAtStart",
     Seq({Start(), CannotConnect(L(1)), Then(Ev::Finished{L(1), false}), Wait(1s),
          CannotConnect(L(2)), Wait(5s), Loads(L(3))}),
     Join({Tries("0 ms", 1), Fails("0 ms", kRefused, "1 s"), Tries("1 s", 2),
           Fails("1 s", kRefused, "5 s"), Tries("6 s", 3), Back("6 s")})},
    {"ServerHangs", Seq({Start(), Then(Ev::LoadStarted{L(1), U}), Wait(46s), Loads(L(2))}),
     Join({Tries("0 ms", 1), Stops("45 s"),
           Fails("45 s", "no response from " + U + " in 45 s", "1 s"), Tries("46 s", 2),
           Back("46 s")})},
    {"ServerBusy", Seq({Start(), Answers(L(1), 503), RefusedEnds(L(1)), Wait(1s), Loads(L(2))}),
     Join({Tries("0 ms", 1), Refuses("0 ms"), Fails("0 ms", U + " answered with status 503", "1 s"),
           Tries("1 s", 2), Back("1 s")})},
    {"PageLoopsForever",
     Seq({Start(), Loads(L(1)), Wait(12s), Then(Ev::ResponsiveChanged{L(1), false}), Wait(28s),
          Then(Ev::ProcessEnded{L(1), ProcessEnd::kEndedByProgram}), Wait(1s), Loads(L(2))}),
     Join({Tries("0 ms", 1),
           Shown("0 ms"),
           {"10 s: probe 1.1", "40 s: end the web process"},
           Fails("40 s", "the page did not respond for 30 s; its process was ended", "1 s"),
           Tries("41 s", 2),
           Back("41 s")}),
     true},
    // Answers the view can't show are failures, tried again.
    {"ServiceUnavailableAsADownload",
     Seq({Start(), Answers(L(1), 503, "application/octet-stream", false), RefusedEnds(L(1)),
          Wait(1s), Loads(L(2))}),
     Join({Tries("0 ms", 1), Refuses("0 ms"), Fails("0 ms", U + " answered with status 503", "1 s"),
           Tries("1 s", 2), Back("1 s")})},
    {"ServiceUnavailableAsAnAttachment",
     Seq({Start(), Answers(L(1), 503, "text/html", false, true), RefusedEnds(L(1)), Wait(1s),
          Loads(L(2))}),
     Join({Tries("0 ms", 1), Refuses("0 ms"), Fails("0 ms", U + " answered with status 503", "1 s"),
           Tries("1 s", 2), Back("1 s")})},
    {"FirstAnswerIsNoPage",
     Seq({Start(), Answers(L(1), 200, "application/octet-stream", false), RefusedEnds(L(1)),
          Wait(1s), Loads(L(2))}),
     Join({Tries("0 ms", 1), Refuses("0 ms"),
           Fails("0 ms",
                 U + " sent an answer that can't be shown (status 200, application/octet-stream)",
                 "1 s"),
           Tries("1 s", 2), Back("1 s")})},
    {"FirstAnswerIsAnAttachment",
     Seq({Start(), Answers(L(1), 200, "text/html", false, true), RefusedEnds(L(1)), Wait(1s),
          Loads(L(2))}),
     Join(
         {Tries("0 ms", 1), Refuses("0 ms"),
          Fails("0 ms",
                U + " sent an answer that can't be shown (status 200, text/html, as an attachment)",
                "1 s"),
          Tries("1 s", 2), Back("1 s")})},
    {"ADownloadThePageWentToIsLeftToThePolicy",
     Seq({Start(), Loads(L(1)), After(5s, Ev::LoadStarted{L(1, 2), U + "file.zip"}),
          Then(Ev::Response{L(1, 2), U + "file.zip", 200, "application/zip", false, false}),
          RefusedEnds(L(1, 2)), Then(Ev::Finished{L(1, 2), false}), Crash(5s, L(1, 2))}),
     Join({Tries("0 ms", 1), Shown("0 ms"), Fails("10 s", kCrashed, "1 s")})},
    {"APageThePageWentTo",
     Seq({Start(), Loads(L(1)), After(5s, Ev::LoadStarted{L(1, 2), U + "next"}),
          Loads(L(1, 2), 200, U + "next")}),
     Join({Tries("0 ms", 1), Shown("0 ms"), Shown("5 s", U + "next")})},
    // The web process ending while the program waits changes nothing.
    {"WebProcessEndsWhileWaiting",
     Seq({Start(), CannotConnect(L(1)), Crash(500ms, L(1)), Wait(500ms), CannotConnect(L(2)),
          Crash(2s, L(2)), Wait(3s), CannotConnect(L(3)), Crash(10s, L(3)), Wait(20s),
          CannotConnect(L(4))}),
     Join({Tries("0 ms", 1), Fails("0 ms", kRefused, "1 s"), Tries("1 s", 2),
           Fails("1 s", kRefused, "5 s"), Tries("6 s", 3), Fails("6 s", kRefused, "30 s"),
           Tries("36 s", 4), Fails("36 s", kRefused, "1 min")})},
    {"LateEventsOfAnEarlierTryAreNotThePage",
     Seq({Start(), CannotConnect(L(1)), Wait(1s), Then(Ev::LoadStarted{L(2), U}),
          After(1s, Ev::Committed{L(1), U}), Then(Ev::Finished{L(1), false}),
          Then(Ev::Failed{L(1), U, LoadError::kOther, "late"}),
          After(1s, Ev::Response{L(2), U, 200, "text/html", true, false}),
          Then(Ev::Committed{L(2), U}), Then(Ev::Finished{L(2), false})}),
     Join({Tries("0 ms", 1), Fails("0 ms", kRefused, "1 s"), Tries("1 s", 2), Back("3 s")})},
    {"ALateStartOfAnEarlierNavigationIsNoLoad",
     Seq({Start(), Loads(L(1)), After(1s, Ev::LoadStarted{L(1, 3), U}),
          Then(Ev::LoadStarted{L(1, 2), U}), Then(Ev::Finished{L(1, 2), true}),
          Then(Ev::Response{L(1, 3), U, 200, "text/html", true, false}),
          Then(Ev::Finished{L(1, 3), false})}),
     Join({Tries("0 ms", 1), Shown("0 ms"), Shown("1 s")})},
    {"ACancelledTryMustStillBringAPage",
     Seq({Start(), Then(Ev::LoadStarted{L(1), U}),
          Then(Ev::Failed{L(1), U, LoadError::kCancelled, ""}), Wait(45s)}),
     Join({Tries("0 ms", 1), Stops("45 s"),
           Fails("45 s", "no response from " + U + " in 45 s", "1 s")})},
    // What the engine refuses by itself is a failure like any other, and never a page.
    {"ARestrictedPort",
     Seq({Start(), Then(Ev::LoadStarted{L(1), U}),
          Then(Ev::Failed{L(1), U, LoadError::kRestrictedPort, ""}),
          Then(Ev::Finished{L(1), false}), Wait(1s), Then(Ev::LoadStarted{L(2), U}),
          Then(Ev::Failed{L(2), U, LoadError::kRestrictedPort, ""})}),
     Join({Tries("0 ms", 1), Fails("0 ms", kRestrictedPort, "1 s"), Tries("1 s", 2),
           Fails("1 s", kRestrictedPort, "5 s")})},
    // Just after the network process was ended on purpose, the engine may
    // lose it under the restart's try: that try is made again at once, once.
    {"TheNetworkProcessGoneUnderTheRestartsTry",
     Seq({Start(), Loads(L(1)), After(5s, Ev::Start{U, true, false, true}),
          Then(Ev::LoadStarted{L(2), U}), Then(Ev::Failed{L(2), U, LoadError::kNetworkGone, kLost}),
          Then(Ev::LoadStarted{L(3), U}),
          Then(Ev::Failed{L(3), U, LoadError::kNetworkGone, kLost})}),
     Join({Tries("0 ms", 1), Shown("0 ms"), Tries("5 s", 2), Tries("5 s", 3),
           Fails("5 s", "could not load " + U + " (" + kLost + ")", "1 s")})},
    {"TheNetworkProcessGoneUnderAnyOtherTry",
     Seq({Start(), Then(Ev::LoadStarted{L(1), U}),
          Then(Ev::Failed{L(1), U, LoadError::kNetworkGone, kLost})}),
     Join({Tries("0 ms", 1), Fails("0 ms", "could not load " + U + " (" + kLost + ")", "1 s")})},
    // 404, 410 and empty answers are failures; other answers below 500 stay shown.
    {"NotFound", Seq({Start(), Answers(L(1), 404), RefusedEnds(L(1)), Wait(1s), Loads(L(2))}),
     Join({Tries("0 ms", 1), Refuses("0 ms"), Fails("0 ms", U + " answered with status 404", "1 s"),
           Tries("1 s", 2), Back("1 s")})},
    {"Gone", Seq({Start(), Answers(L(1), 410), RefusedEnds(L(1))}),
     Join({Tries("0 ms", 1), Refuses("0 ms"),
           Fails("0 ms", U + " answered with status 410", "1 s")})},
    {"EmptyPage",
     Seq({Start(), Trickles(L(1), 0), Then(Ev::BodyReceived{L(1)}), Then(Ev::Finished{L(1), true}),
          Wait(1s), Loads(L(2))}),
     Join({Tries("0 ms", 1), Fails("0 ms", U + " answered with an empty page", "1 s"),
           Tries("1 s", 2), Back("1 s")})},
    {"UnauthorizedIsShown", Seq({Start(), Loads(L(1), 401)}),
     Join({Tries("0 ms", 1), Shown("0 ms")})},
    {"ForbiddenIsShown", Seq({Start(), Loads(L(1), 403)}), Join({Tries("0 ms", 1), Shown("0 ms")})},
    // The time limit is for the answer to begin, then for each next byte.
    {"ASlowBodyIsShown",
     Seq({Start(), Trickles(L(1), 60), Then(Ev::BodyReceived{L(1)}),
          Then(Ev::Finished{L(1), false})}),
     Join({Tries("0 ms", 1), Shown("1 min")})},
    {"ABodyThatStops", Seq({Start(), Trickles(L(1), 10), Wait(46s)}),
     Join({Tries("0 ms", 1), Stops("55 s"), Fails("55 s", U + " sent nothing more for 45 s", "1 s"),
           Tries("56 s", 2)})},
    {"ProgressBeforeTheAnswerIsNoAnswer",
     Seq({Start(), Then(Ev::LoadStarted{L(1), U}), After(1s, Ev::DataArrived{L(1)}), Wait(44s)}),
     Join({Tries("0 ms", 1), Stops("45 s"),
           Fails("45 s", "no response from " + U + " in 45 s", "1 s")})},
    {"APartOfThePageThatNeverEnds",
     Seq({Start(), Trickles(L(1), 1), Then(Ev::BodyReceived{L(1)}), Wait(5min),
          Then(Ev::Finished{L(1), false})}),
     Join({Tries("0 ms", 1), Shown("5 min 1 s")})},
    // A page that has stayed up a minute starts from the first step again.
    {"SettledPagesStartFromTheFirstStep",
     Seq({Start(), Loads(L(1)), Crash(61s, L(1)), Wait(1s), Loads(L(2)), Crash(61s, L(2)), Wait(1s),
          Loads(L(3))}),
     Join({Tries("0 ms", 1), Shown("0 ms"), Fails("1 min 1 s", kCrashed, "1 s"),
           Tries("1 min 2 s", 2), Back("1 min 2 s"), Fails("2 min 3 s", kCrashed, "1 s"),
           Tries("2 min 4 s", 3), Back("2 min 4 s")})},
    {"MemoryLimit",
     Seq({Start(), Loads(L(1)), After(5s, Ev::ProcessEnded{L(1), ProcessEnd::kMemoryLimit}),
          Wait(1s), Loads(L(2))}),
     Join({Tries("0 ms", 1), Shown("0 ms"),
           Fails("5 s", "the page's process ended (it used too much memory)", "1 s"),
           Tries("6 s", 2), Back("6 s")})},
    {"NetworkBackTriesAtOnce",
     Seq({Start(), Then(Ev::NetworkChanged{false}), CannotConnect(L(1)), Wait(1s),
          CannotConnect(L(2)), After(2s, Ev::NetworkChanged{true}), Loads(L(3))}),
     Join({Tries("0 ms", 1),
           Fails("0 ms", kRefused, "1 s"),
           Tries("1 s", 2),
           Fails("1 s", kRefused, "5 s"),
           {"3 s: say: the network is back; loading " + U + " now"},
           Tries("3 s", 3),
           Back("3 s")})},
    {"ATryAfterTheNetworkIsBackThatFailsGoesOnWithTheSteps",
     Seq({Start(), Then(Ev::NetworkChanged{false}), CannotConnect(L(1)), Wait(1s),
          CannotConnect(L(2)), After(2s, Ev::NetworkChanged{true}), CannotConnect(L(3))}),
     Join({Tries("0 ms", 1),
           Fails("0 ms", kRefused, "1 s"),
           Tries("1 s", 2),
           Fails("1 s", kRefused, "5 s"),
           {"3 s: say: the network is back; loading " + U + " now"},
           Tries("3 s", 3),
           Fails("3 s", kRefused, "30 s")})},
    {"NetworkBackWhileATryIsUnderWay",
     Seq({Start(), Then(Ev::NetworkChanged{false}), CannotConnect(L(1)), Wait(1s),
          Then(Ev::NetworkChanged{true}), Loads(L(2))}),
     Join({Tries("0 ms", 1), Fails("0 ms", kRefused, "1 s"), Tries("1 s", 2), Back("1 s")})},
    {"AProbeAnswerAfterItsProcessEndedIsNoAnswer",
     Seq({Start(), Loads(L(1)), Wait(10s), Crash(1s, L(1)), Then(Ev::ProbeAnswered{L(1)}), Wait(1s),
          Loads(L(2)), Wait(10s), After(1s, Ev::ProbeAnswered{L(1)}), Wait(29s)}),
     Join({Tries("0 ms", 1),
           Shown("0 ms"),
           {"10 s: probe 1.1"},
           Fails("11 s", kCrashed, "1 s"),
           Tries("12 s", 2),
           Back("12 s"),
           {"22 s: probe 2.1", "52 s: end the web process"},
           Fails("52 s", "the page did not respond for 30 s; its process was ended", "5 s")}),
     true},
};

// Holds nothing: each row builds its own RecoveryRun in the test body, so no clock, timer or try
// count passes from one row to the next.
class RecoveryMachineTest : public ::testing::TestWithParam<Row> {};

TEST_P(RecoveryMachineTest, GivesTheActionsOfItsRow) {
  // Uses the default times, and 0.5 for each random number, which leaves a spread wait at its
  // middle length.
  RecoveryRun run;
  // Must come before Play, which runs the whole row in one go. The row says what is wrong and the
  // run what works, hence the negation.
  run.AnswerProbes(!GetParam().process_hangs);
  EXPECT_EQ(run.Play(GetParam().steps), GetParam().lines);
}

// Without this the rows would not run. A full name is
// Troubles/RecoveryMachineTest.GivesTheActionsOfItsRow/PageLoads, which is what a test filter has
// to match.
INSTANTIATE_TEST_SUITE_P(Troubles, RecoveryMachineTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           // Named by row and not by index, so a row keeps its test name when
                           // others are added above it.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace recovery_test
