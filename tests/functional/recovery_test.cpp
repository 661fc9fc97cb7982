// The page comes back by itself: after its web process is killed, while its
// server is down, hangs, answers 503 or sends a page that loops forever, with
// one line on standard error for each failure and each recovery; and no web
// process outlives the program.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "help_box.h"
#include "http_server.h"
#include "pages.h"
#include "process_tree.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 120, 200};
constexpr Rgb kLoopColour{200, 60, 60};
// The background of the page the program shows while it waits.
constexpr Rgb kWaitingColour{21, 24, 28};
constexpr const char* kWebProcessName = "WebKitWebProces";
constexpr const char* kPath = "/page";
// Every recovery time at a tenth: steps of 100 ms, 500 ms, 3 s ...; 3 s
// unanswered; 4.5 s without a response; 6 s up to settle.
constexpr const char* kTimeScale = "0.1";
constexpr const char* kTimeScaleVariable = "LUMENPANE_TEST_RECOVERY_TIME_SCALE";

// A page of `colour` whose script starts an endless loop once it has painted.
std::string LoopingPage(const Rgb& colour) {
  std::string page = SolidPage(colour);
  page.insert(page.find("</body>"),
              "<script>setTimeout(function () { for (;;) {} }, 300);</script>");
  return page;
}

enum class Trouble { kNone, kDownAtStart, kKilledTwice };

struct RecoveryCase {
  const char* name;
  // What the server sends for the page, request by request.
  std::vector<HttpResponse> responses;
  Trouble trouble;
  // Every line on standard error about the page; "{url}" is its address.
  std::vector<std::string> lines;
};

const std::string kRetryFirst = "; loading {url} again in 100 ms";
const std::string kRetrySecond = "; loading {url} again in 500 ms";
const std::string kBack = "lumenpane: {url} is shown again";

const RecoveryCase kRecoveryCases[] = {
    {"WebProcessKilledTwice",
     {HttpResponse::Html(SolidPage(kPageColour))},
     Trouble::kKilledTwice,
     {"lumenpane: the page's process ended (crashed)" + kRetryFirst, kBack,
      "lumenpane: the page's process ended (crashed)" + kRetrySecond, kBack}},
    {"ServerDownAtStart",
     {HttpResponse::Html(SolidPage(kPageColour))},
     Trouble::kDownAtStart,
     {"lumenpane: could not load {url} (Could not connect to 127.0.0.1: Connection refused)" +
          kRetryFirst,
      "lumenpane: could not load {url} (Could not connect to 127.0.0.1: Connection refused)" +
          kRetrySecond,
      kBack}},
    {"ServerHangs",
     {HttpResponse::Hang(), HttpResponse::Html(SolidPage(kPageColour))},
     Trouble::kNone,
     {"lumenpane: no response from {url} in 4.5 s" + kRetryFirst, kBack}},
    {"ServerBusy",
     {HttpResponse::WithStatus(503, "busy"), HttpResponse::Html(SolidPage(kPageColour))},
     Trouble::kNone,
     {"lumenpane: {url} answered with status 503" + kRetryFirst, kBack}},
    {"PageLoopsForever",
     {HttpResponse::Html(LoopingPage(kLoopColour)), HttpResponse::Html(SolidPage(kPageColour))},
     Trouble::kNone,
     {"lumenpane: the page did not respond for 3 s; its process was ended" + kRetryFirst, kBack}},
};

std::string Filled(std::string line, const std::string& url) {
  for (std::size_t at = line.find("{url}"); at != std::string::npos; at = line.find("{url}"))
    line.replace(at, 5, url);
  return line;
}

class RecoveryTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartDisplay(1280, 720);
    WriteFile(url_file(), server_.Url(kPath) + "\r\n");
  }

  void LaunchScaled(std::vector<std::string> arguments) {
    LaunchOptions options;
    options.arguments = std::move(arguments);
    options.environment[kTimeScaleVariable] = kTimeScale;
    Launch(std::move(options));
  }

  // The waiting page has text in its middle.
  std::vector<Point> Corners() const {
    std::vector<Point> corners = CornersAndCentre();
    corners.pop_back();
    return corners;
  }

  // The lines on standard error that are about the page.
  std::vector<std::string> PageLines() {
    std::vector<std::string> lines;
    for (const std::string& line : ProgramMessages())
      if (line.find(server_.Url(kPath)) != std::string::npos) lines.push_back(line);
    return lines;
  }

  bool WaitForLines(std::size_t count, milliseconds timeout = kStartDeadline) {
    return WaitUntil([&] { return PageLines().size() >= count; }, timeout);
  }

  // Kills the program's web processes as a crash would; returns how many.
  std::size_t KillWebProcesses() {
    const std::vector<ProcessRef> web = RunningDescendantsNamed(program().pid(), kWebProcessName);
    for (const ProcessRef& process : web) ::kill(process.pid, SIGKILL);
    return web.size();
  }

  HttpServer server_;
};

class RecoveryCaseTest : public RecoveryTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryCaseTest, ShowsThePageAgainAndSaysWhatHappened) {
  const RecoveryCase& test_case = GetParam();
  server_.Serve(kPath, test_case.responses);
  if (test_case.trouble == Trouble::kDownAtStart) server_.Down();
  LaunchScaled({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";

  switch (test_case.trouble) {
    case Trouble::kNone:
      break;
    case Trouble::kDownAtStart:
      // Two failed tries, the waiting page on screen, then the server comes up.
      ASSERT_TRUE(WaitForLines(2)) << program().Stderr();
      EXPECT_TRUE(WaitForColour(Corners(), kWaitingColour))
          << "not the waiting page: " << ColoursAt(Corners());
      server_.Up();
      break;
    case Trouble::kKilledTwice:
      for (std::size_t kill = 0; kill < 2; ++kill) {
        ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour))
            << "kill " << kill << ": " << ColoursAt(CornersAndCentre());
        ASSERT_GT(KillWebProcesses(), 0u) << "no web process below the program";
        ASSERT_TRUE(WaitForLines(2 * kill + 2)) << program().Stderr();
      }
      break;
  }

  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour))
      << "the page did not come back: " << ColoursAt(CornersAndCentre());
  WaitForLines(test_case.lines.size());
  std::vector<std::string> expected;
  for (const std::string& line : test_case.lines)
    expected.push_back(Filled(line, server_.Url(kPath)));
  EXPECT_EQ(PageLines(), expected) << program().Stderr();
  EXPECT_TRUE(program().Running());
}

INSTANTIATE_TEST_SUITE_P(Troubles, RecoveryCaseTest, ::testing::ValuesIn(kRecoveryCases),
                         [](const ::testing::TestParamInfo<RecoveryCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RecoveryTest, TheHelpBoxShowsOnceAfterThePageHasFirstLoadedWhateverIsRetried) {
  server_.Serve(kPath, HttpResponse::Html(SolidPage(kPageColour)));
  server_.Down();
  LaunchScaled({});  // No argument: the help box shows after the first loaded page.
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  auto box_appears = [&](milliseconds within) {
    return WaitUntil([&] { return !HelpBoxGone(x(), HelpBox()); }, within);
  };

  // 1. The waiting page is no loaded page.
  ASSERT_TRUE(WaitForLines(2)) << program().Stderr();
  ASSERT_TRUE(WaitForColour(Corners(), kWaitingColour)) << ColoursAt(Corners());
  EXPECT_FALSE(box_appears(seconds(1))) << "the help box showed over the waiting page";
  // 2. The page loads: the box shows, once.
  server_.Up();
  ASSERT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, kStartDeadline))
      << "no help box after the page loaded";
  ASSERT_TRUE(WaitUntil([&] { return HelpBoxGone(x(), HelpBox()); }, seconds(10)))
      << "the help box stayed";
  // 3. The page's process dies and the page comes back: no box again.
  ASSERT_GT(KillWebProcesses(), 0u) << "no web process below the program";
  ASSERT_TRUE(WaitForLines(5)) << program().Stderr();
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour, kStartDeadline))
      << ColoursAt(CornersAndCentre());
  EXPECT_FALSE(box_appears(seconds(3))) << "the help box showed a second time";
}

TEST_F(RecoveryTest, EscapeOnALoopingPageLeavesNoWebProcess) {
  server_.Serve(kPath, HttpResponse::Html(LoopingPage(kLoopColour)));
  // At the program's own times, the loop is never cut short by the recovery.
  Launch({"x"});
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kLoopColour)) << ColoursAt(CornersAndCentre());
  std::this_thread::sleep_for(seconds(1));  // The loop has begun.
  const std::vector<ProcessRef> web = RunningDescendantsNamed(program().pid(), kWebProcessName);
  ASSERT_FALSE(web.empty()) << "no web process below the program";

  FocusWindow(x(), window->id);
  TapKey(x(), XK_Escape);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
  const bool all_gone = WaitUntil(
      [&] {
        for (const ProcessRef& process : web)
          if (StillRuns(process)) return false;
        return true;
      },
      seconds(1));
  EXPECT_TRUE(all_gone) << "still running a second after the program: " << [&] {
    std::string pids;
    for (const ProcessRef& process : web)
      if (StillRuns(process)) pids += " " + std::to_string(process.pid);
    return pids;
  }();
}

}  // namespace
}  // namespace lumenpane::test
