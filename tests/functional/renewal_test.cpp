// A page that keeps growing is renewed out of sight: under a small test-only
// ceiling its web process is replaced by a fresh one that loaded beneath it,
// the page's colour stays on screen throughout (a screenshot every 100 ms),
// one line on standard error says so, the help box of the first page does
// not show again, and F1 still shows it.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "help_box.h"
#include "http_server.h"
#include "pages.h"
#include "process_tree.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 160, 90};
constexpr const char* kWebProcessName = "WebKitWebProces";
constexpr const char* kPath = "/growing";
// About 20 MB a second: past the ceiling within a quarter of a minute.
constexpr const char* kLeak = R"(<script>
var kept = [];
setInterval(function () {
  var block = new Array(250000);
  for (var i = 0; i < block.length; i++) block[i] = i * 1.5;
  kept.push(block);
  var box = document.createElement("div");
  box.style.display = "none";
  for (var j = 0; j < 200; j++) box.appendChild(document.createElement("span"));
  document.body.appendChild(box);
}, 100);
</script>)";
constexpr milliseconds kSampleEvery{100};
constexpr seconds kRenewalDeadline{90};
// How long the screen is still watched after the renewal's line.
constexpr seconds kWatchAfter{2};

// A page that grows, and takes on its colour only 2 s after its script
// began, as a dashboard draws its charts once its data has come: a fresh view
// shown when it has just loaded would show white.
std::string GrowingPage() {
  std::string page = SolidPage(Rgb{255, 255, 255});
  const std::string colour = "'rgb(" + std::to_string(kPageColour.r) + "," +
                             std::to_string(kPageColour.g) + "," + std::to_string(kPageColour.b) +
                             ")'";
  page.insert(page.find("</body>"), std::string(kLeak) + "<script>setTimeout(function () {" +
                                        " document.documentElement.style.background = " + colour +
                                        ";" + " document.body.style.background = " + colour +
                                        "; }, 2000);</script>");
  return page;
}

class RenewalTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartDisplay(1280, 720);
    server_.Serve(kPath, HttpResponse::Html(GrowingPage()));
    WriteFile(url_file(), server_.Url(kPath) + "\r\n");
  }

  std::vector<std::string> RenewalLines() {
    static const std::regex kLine(
        "lumenpane: The page's process used [0-9]+ MB; it was renewed out of sight");
    std::vector<std::string> lines;
    for (const std::string& line : ProgramMessages())
      if (std::regex_match(line, kLine)) lines.push_back(line);
    return lines;
  }

  HttpServer server_;
};

TEST_F(RenewalTest, AGrowingPageIsRenewedWithoutLeavingTheScreen) {
  LaunchOptions options;
  options.environment["LUMENPANE_TEST_RENEWAL_CEILING_MB"] = "300";
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = "0.1";
  Launch(std::move(options));  // no argument: the help box shows after the first page
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  ASSERT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, kStartDeadline))
      << "no help box after the page loaded";
  ASSERT_TRUE(WaitUntil([&] { return HelpBoxGone(x(), HelpBox()); }, seconds(10)))
      << "the help box stayed";
  const std::vector<ProcessRef> before = RunningDescendantsNamed(program().pid(), kWebProcessName);
  ASSERT_EQ(before.size(), 1u) << "not one web process below the program";

  // Until the line and a little after: every sample shows the page alone.
  const std::vector<Point> points = CornersAndCentre();
  std::vector<std::string> wrong;
  int samples = 0;
  const auto give_up = std::chrono::steady_clock::now() + kRenewalDeadline;
  std::optional<std::chrono::steady_clock::time_point> renewed;
  while (std::chrono::steady_clock::now() < give_up &&
         (!renewed || std::chrono::steady_clock::now() < *renewed + kWatchAfter)) {
    ++samples;
    if (!WaitForColour(points, kPageColour, milliseconds(0)))
      wrong.push_back(std::to_string(samples) + ": " + ColoursAt(points));
    if (!renewed && !RenewalLines().empty()) renewed = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kSampleEvery);
  }
  ASSERT_TRUE(renewed) << "no renewal within " << kRenewalDeadline.count() << " s\n"
                       << program().Stderr();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << samples
                             << " screenshots showed something else, first: " << wrong.front();
  EXPECT_FALSE(StillRuns(before.front())) << "the old web process still runs";
  EXPECT_EQ(RunningDescendantsNamed(program().pid(), kWebProcessName).size(), 1u);

  // The keys work as before.
  FocusMainWindow();
  TapKey(x(), XK_F1);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, seconds(5)))
      << "F1 showed no help box after the renewal";
}

}  // namespace
}  // namespace lumenpane::test
