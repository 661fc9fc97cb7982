// The light check of the server only brings a try forward: against a server
// that answers its HEAD with 200 and every GET with 500, for 10 minutes at a
// tenth, each step of the schedule gets at most one early try, a failed
// early try goes on with the step that was due, and every wait the lines
// announce is the wait really used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "recovery_fixture.h"

namespace lumenpane::test {
namespace {

// "100 ms", "27.3 s", "1 min", "1 min 4 s" in milliseconds; -1 for none.
long long WaitOf(const std::string& line) {
  const std::string marker = " again in ";
  const std::size_t at = line.rfind(marker);
  if (at == std::string::npos) return -1;
  const char* text = line.c_str() + at + marker.size();
  char* end = nullptr;
  const double first = std::strtod(text, &end);
  const std::string rest = end;
  if (rest == " ms") return static_cast<long long>(first);
  if (rest == " s") return static_cast<long long>(first * 1000.0 + 0.5);
  if (rest.rfind(" min", 0) != 0) return -1;
  const double seconds = rest.size() > 4 ? std::strtod(rest.c_str() + 4, nullptr) : 0.0;
  return static_cast<long long>((first * 60.0 + seconds) * 1000.0 + 0.5);
}

// Just under ctest's limit for this test (tests/functional/CMakeLists.txt).
constexpr milliseconds kWindowDeadline = seconds(240);

TEST_F(RecoveryTest, TheServerCheckBringsATryForwardAtMostOnceAStep) {
  server_.Serve(kPath, HttpResponse::WithStatus(500, "<p>broken</p>"));
  server_.ServeHead(kPath, HttpResponse::WithStatus(200));
  LaunchScaled({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  const std::string server_back = Filled("lumenpane: the server answers again; loading {url} now",
                                         server_.Url(kPath) + kShownQuery);
  // 10 minutes at a tenth: the steps' own tries at 0, 0.1, 0.6, 3.6, 9.6 and
  // about 39.6 s (30 s spread by a tenth); the next is a minute after that.
  // The lines are read once that minute's wait is announced, as long after
  // the start as a busy machine's loads make it.
  std::vector<std::string> lines;
  WaitUntil(
      [&] {
        lines = PageLines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return WaitOf(line) >= 60'000; });
      },
      kWindowDeadline, milliseconds(100));
  std::vector<Clock::time_point> gets;
  for (const HttpRequest& request : server_.Requests(kPath))
    if (request.method == "GET") gets.push_back(request.received);

  constexpr std::size_t kSteps = 6;
  EXPECT_LE(gets.size(), 2 * kSteps) << "more than one early try a step\n"
                                     << ::testing::PrintToString(lines);
  EXPECT_GE(gets.size(), kSteps - 1) << ::testing::PrintToString(lines);
  // Line by line: each failure (one for each GET) and the check's lines.
  std::size_t failure = 0;
  long long step_wait = -1;
  bool early_try = false, early_try_failed = false;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (lines[at] == server_back) {
      EXPECT_FALSE(early_try_failed) << "a second early try in one step, line " << at;
      early_try = true;
      continue;
    }
    const long long wait = WaitOf(lines[at]);
    ASSERT_GE(wait, 0) << lines[at];
    if (early_try) {
      EXPECT_LT(wait, step_wait) << "the failed early try began a new step: " << lines[at];
    } else {
      step_wait = wait;
    }
    early_try_failed = std::exchange(early_try, false);
    // The wait announced is the one used, unless a check brings the try
    // forward. (The line rounds a wait of a minute or more to the second.)
    const bool next_is_early = at + 1 < lines.size() && lines[at + 1] == server_back;
    const milliseconds rounding(wait >= 60'000 ? 500 : 50);
    if (failure + 1 < gets.size() && !next_is_early) {
      EXPECT_GE(gets[failure + 1] - gets[failure], milliseconds(wait) - rounding)
          << "the try came before its time: " << lines[at];
    }
    ++failure;
  }
  // A GET may have come after the lines were read.
  EXPECT_TRUE(gets.size() == failure || gets.size() == failure + 1)
      << gets.size() << " GETs\n"
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(program().Running());
}

}  // namespace
}  // namespace lumenpane::test
