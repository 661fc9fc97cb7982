// The page comes back by itself, with one line on standard error for each
// failure and each recovery: after its web process is killed or goes over
// its memory limit, while its server is down, hangs, answers 503 (as a page,
// with no body, as a download or an attachment), 404 or nothing, sends a first answer that is
// no page, or a page that loops forever; a slow page is no failure, a web
// process killed while the program waits changes nothing, a page that has
// settled starts from the first step, and a light check of the server brings
// the page back long before the next step. The address's token is in no line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "recovery_fixture.h"

namespace lumenpane::test {
namespace {

enum class Trouble {
  kNone,
  kDownAtStart,
  kKilledTwice,
  kKilledWhileWaiting,
  kKilledTwiceAfterSettling,
  kDownForThreeMinutes,
};

struct RecoveryCase {
  const char* name;
  // What the server sends for the page, request by request.
  std::vector<HttpResponse> responses;
  Trouble trouble;
  // Every line on standard error about the page; "{url}" is its address.
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> environment = {};
};

const std::string kRetryFirst = "; loading {url} again in 100 ms";
const std::string kRetrySecond = "; loading {url} again in 500 ms";
const std::string kBack = "lumenpane: {url} is shown again";
const std::string kServerBack = "lumenpane: the server answers again; loading {url} now";
// The step of 30 s is spread by up to a tenth either way: "27.3 s", "32 s".
const std::string kSpread30s = "{~30 s}";
const std::string kCrashed = "lumenpane: the page's process ended (crashed)";
const std::string kRefused =
    "lumenpane: could not load {url} (Could not connect to 127.0.0.1: Connection refused)";
const HttpResponse kPage = HttpResponse::Html(SolidPage(kPageColour));

HttpResponse WithHeader(HttpResponse response, const char* name, const char* value) {
  response.headers.emplace_back(name, value);
  return response;
}

// A page whose first 1024 bytes (more than the engine reads before it takes
// the answer as begun) come at once, then a byte a second: its colour comes
// with its last byte (legacy colour parsing reads "2878c8" as rgb(40, 120,
// 200)).
const std::string kSlowPage = "<!--" + std::string(1020, '-') + ">" + "<body bgcolor=2878c8>";
constexpr std::size_t kAtOnce = 1024;
constexpr milliseconds kSlowByte = seconds(1);
// A page that stops coming after its first 1024 bytes.
const HttpResponse kStoppingPage = HttpResponse::Trickle(
    SolidPage(kLoopColour) + std::string(1024, ' '), kAtOnce, std::chrono::hours(1));

// A page whose script takes more memory every 50 ms, page by page.
const std::string kMemoryHog =
    SolidPage(kLoopColour) +
    "<script>var kept = []; setInterval(function () { for (var n = 0; n < 2; n++) {"
    " var block = new Float64Array(1 << 20); for (var i = 0; i < block.length; i += 512)"
    " block[i] = i; kept.push(block); } }, 50);</script>";

const RecoveryCase kRecoveryCases[] = {
    {"WebProcessKilledTwice",
     {kPage},
     Trouble::kKilledTwice,
     {kCrashed + kRetryFirst, kBack, kCrashed + kRetrySecond, kBack}},
    {"ServerDownAtStart",
     {kPage},
     Trouble::kDownAtStart,
     {kRefused + kRetryFirst, kRefused + kRetrySecond, kBack}},
    {"ServerHangs",
     {HttpResponse::Hang(), kPage},
     Trouble::kNone,
     {"lumenpane: no response from {url} in 10 s" + kRetryFirst, kBack}},
    {"ServerBusy",
     {HttpResponse::WithStatus(503, "busy"), kPage},
     Trouble::kNone,
     {"lumenpane: {url} answered with status 503" + kRetryFirst, kBack}},
    // An empty body must not pass for an empty page to show: the status says it.
    {"ServerBusyWithNoBody",
     {HttpResponse::WithStatus(503, ""), kPage},
     Trouble::kNone,
     {"lumenpane: {url} answered with status 503" + kRetryFirst, kBack}},
    {"ServerBusyAsADownload",
     {WithHeader(HttpResponse::WithStatus(503, "busy"), "Content-Type", "application/octet-stream"),
      kPage},
     Trouble::kNone,
     {"lumenpane: {url} answered with status 503" + kRetryFirst, kBack}},
    {"ServerBusyAsAnAttachment",
     {WithHeader(HttpResponse::WithStatus(503, "busy"), "Content-Disposition",
                 "attachment; filename=busy.html"),
      kPage},
     Trouble::kNone,
     {"lumenpane: {url} answered with status 503" + kRetryFirst, kBack}},
    {"FirstAnswerIsNoPage",
     {WithHeader(HttpResponse::Html(std::string("\x7f"
                                                "ELF\x02\x01\x01\0\0\0",
                                                10)),
                 "Content-Type", "application/octet-stream"),
      kPage},
     Trouble::kNone,
     {"lumenpane: {url} sent an answer that can't be shown (status 200, "
      "application/octet-stream)" +
          kRetryFirst,
      kBack}},
    {"NotFound",
     {HttpResponse::WithStatus(404, "<!DOCTYPE html><title>Not Found</title>Not Found"), kPage},
     Trouble::kNone,
     {"lumenpane: {url} answered with status 404" + kRetryFirst, kBack}},
    {"EmptyAnswer",
     {HttpResponse::Html(""), kPage},
     Trouble::kNone,
     {"lumenpane: {url} answered with an empty page" + kRetryFirst, kBack}},
    {"SlowPage", {HttpResponse::Trickle(kSlowPage, kAtOnce, kSlowByte)}, Trouble::kNone, {}},
    {"PageStopsComing",
     {kStoppingPage, kPage},
     Trouble::kNone,
     {"lumenpane: {url} sent nothing more for 10 s" + kRetryFirst, kBack}},
    {"PageLoopsForever",
     {HttpResponse::Html(LoopingPage(kLoopColour)), kPage},
     Trouble::kNone,
     {"lumenpane: the page did not respond for 10 s; its process was ended" + kRetryFirst, kBack}},
    {"MemoryLimit",
     {HttpResponse::Html(kMemoryHog), kPage},
     Trouble::kNone,
     {"lumenpane: the page's process ended (it used too much memory)" + kRetryFirst, kBack},
     {{kMemoryLimitVariable, "300"}}},
    {"WebProcessKilledWhileWaiting",
     {kPage},
     Trouble::kKilledWhileWaiting,
     // The server comes up in the wait of 6 s: a check finds it first.
     {kRefused + kRetryFirst, kRefused + kRetrySecond, kRefused + "; loading {url} again in 3 s",
      kRefused + "; loading {url} again in 6 s", kServerBack, kBack}},
    {"WebProcessKilledTwiceAfterSettling",
     {kPage},
     Trouble::kKilledTwiceAfterSettling,
     {kCrashed + kRetryFirst, kBack, kCrashed + kRetryFirst, kBack}},
    {"ServerBackBeforeTheNextStep",
     {kPage},
     Trouble::kDownForThreeMinutes,
     {kRefused + kRetryFirst, kRefused + kRetrySecond, kRefused + "; loading {url} again in 3 s",
      kRefused + "; loading {url} again in 6 s",
      kRefused + "; loading {url} again in " + kSpread30s, kServerBack, kBack}},
};

// `line` is `expected`, where kSpread30s stands for any wait from 27 s to 33 s.
bool SameLine(const std::string& line, const std::string& expected) {
  const std::size_t spread = expected.find(kSpread30s);
  if (spread == std::string::npos) return line == expected;
  const std::string before = expected.substr(0, spread);
  const std::string after = expected.substr(spread + kSpread30s.size());
  if (line.size() < before.size() + after.size() || line.compare(0, before.size(), before) != 0 ||
      line.compare(line.size() - after.size(), after.size(), after) != 0)
    return false;
  const std::string wait = line.substr(before.size(), line.size() - before.size() - after.size());
  char* end = nullptr;
  const double s = std::strtod(wait.c_str(), &end);
  return std::string(end) == " s" && s >= 27.0 && s <= 33.0;
}

bool SameLines(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  return std::equal(lines.begin(), lines.end(), expected.begin(), expected.end(), SameLine);
}

class RecoveryCaseTest : public RecoveryTest, public ::testing::WithParamInterface<RecoveryCase> {
 protected:
  // Waits for `lines_before` lines and the page, then kills its web
  // processes and waits for the line that says so; true when all that came.
  bool KillThePage(std::size_t lines_before) {
    if (!WaitForLines(lines_before)) return false;
    EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
    if (KillWebProcesses() == 0) return false;
    return WaitForLines(lines_before + 1);
  }
};

TEST_P(RecoveryCaseTest, ShowsThePageAgainAndSaysWhatHappened) {
  const RecoveryCase& test_case = GetParam();
  server_.Serve(kPath, test_case.responses);
  const bool down_at_start = test_case.trouble == Trouble::kDownAtStart ||
                             test_case.trouble == Trouble::kKilledWhileWaiting ||
                             test_case.trouble == Trouble::kDownForThreeMinutes;
  if (down_at_start) server_.Down();
  const auto launched = std::chrono::steady_clock::now();
  LaunchScaled({"x"}, test_case.environment);
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";

  switch (test_case.trouble) {
    case Trouble::kNone:
      break;
    case Trouble::kDownAtStart:
      // Two failed tries, the waiting screen on show, then the server comes up.
      ASSERT_TRUE(WaitForLines(2)) << program().Stderr();
      EXPECT_TRUE(WaitForColour(Corners(), kWaitingColour))
          << "not the waiting screen: " << ColoursAt(Corners());
      server_.Up();
      break;
    case Trouble::kKilledTwice:
      for (std::size_t kill = 0; kill < 2; ++kill)
        ASSERT_TRUE(KillThePage(2 * kill)) << "kill " << kill << ": " << program().Stderr();
      break;
    case Trouble::kKilledWhileWaiting:
      // Killed in the waits of 3 s and 6 s: the waits stay as they were.
      for (std::size_t lines = 3; lines <= 4; ++lines) {
        ASSERT_TRUE(WaitForLines(lines)) << program().Stderr();
        EXPECT_GT(KillWebProcesses(), 0u) << "no web process while waiting";
      }
      server_.Up();
      break;
    case Trouble::kKilledTwiceAfterSettling:
      for (std::size_t kill = 0; kill < 2; ++kill) {
        // The page is back (its line comes as it loads), then stays up.
        ASSERT_TRUE(WaitForLines(2 * kill)) << program().Stderr();
        ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour));
        std::this_thread::sleep_for(seconds(7));  // past the 6 s it takes to settle
        ASSERT_TRUE(KillThePage(2 * kill)) << "kill " << kill << ": " << program().Stderr();
      }
      break;
    case Trouble::kDownForThreeMinutes:
      // 3 min at a tenth; the next step would come 30 s after the fifth failure.
      ASSERT_TRUE(WaitForLines(5, seconds(30))) << program().Stderr();
      std::this_thread::sleep_until(launched + seconds(18));
      server_.Up();
      break;
  }

  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour, seconds(40)))
      << "the page did not come back: " << ColoursAt(CornersAndCentre());
  WaitForLines(test_case.lines.size());
  std::vector<std::string> expected;
  for (const std::string& line : test_case.lines)
    expected.push_back(Filled(line, server_.Url(kPath) + kShownQuery));
  const std::vector<std::string> lines = PageLines();
  EXPECT_TRUE(SameLines(lines, expected)) << ::testing::PrintToString(lines) << "\nexpected\n"
                                          << ::testing::PrintToString(expected);
  EXPECT_TRUE(program().Running());
  // The token went to the server, and into no line.
  ASSERT_FALSE(server_.Requests(kPath).empty());
  EXPECT_EQ(server_.Requests(kPath).back().target, kPath + kQuery);
  EXPECT_EQ(program().Stderr().find(kSecret), std::string::npos) << program().Stderr();
}

INSTANTIATE_TEST_SUITE_P(Troubles, RecoveryCaseTest, ::testing::ValuesIn(kRecoveryCases),
                         [](const ::testing::TestParamInfo<RecoveryCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
