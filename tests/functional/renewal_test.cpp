// A page that keeps growing is renewed out of sight: under a small test-only
// ceiling its web process is replaced by a fresh one that loaded beneath it,
// only once the fresh one shows what the shown one shows. The page's colour
// stays on screen throughout (a screenshot every 100 ms), also when the page
// shows a splash colour after its load and the program shares one core with
// a busy loop; one line on standard error says so, the help box of the first
// page does not show again, F1 still shows it, and a pointer that rests over
// the page is no new hover for the fresh page.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "help_box.h"
#include "process_tree.h"
#include "renewal_fixture.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr seconds kRenewalDeadline{150};
// How long the screen is still watched after the renewal's line.
constexpr seconds kWatchAfter{2};

struct SwapCase {
  const char* name;
  GrowingPageOptions page;
  // The program and a busy loop on one core.
  bool one_busy_core;
  const char* time_scale;
};

// The last processor this process may run on.
int LastProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  int last = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) last = cpu;
  return last;
}

// Spins on one processor until it goes.
class BusyLoop {
 public:
  explicit BusyLoop(int cpu)
      : thread_([this, cpu] {
          cpu_set_t set;
          CPU_ZERO(&set);
          CPU_SET(cpu, &set);
          sched_setaffinity(0, sizeof set, &set);
          volatile unsigned long spins = 0;
          while (!stop_.load(std::memory_order_relaxed)) spins = spins + 1;
        }) {}
  ~BusyLoop() {
    stop_ = true;
    thread_.join();
  }
  BusyLoop(const BusyLoop&) = delete;
  BusyLoop& operator=(const BusyLoop&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class RenewalSwapTest : public RenewalTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(RenewalSwapTest, AGrowingPageIsRenewedWithoutLeavingTheScreen) {
  const SwapCase& param = GetParam();
  ServePage(param.page);
  LaunchOptions options;
  options.environment["LUMENPANE_TEST_RENEWAL_CEILING_MB"] = "300";
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = param.time_scale;
  std::optional<BusyLoop> busy;
  if (param.one_busy_core) {
    const int cpu = LastProcessor();
    busy.emplace(cpu);
    options.pre_exec = [cpu] {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    };
  }
  Launch(std::move(options));  // no argument: the help box shows after the first page
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  ASSERT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, kStartDeadline))
      << "no help box after the page loaded";
  ASSERT_TRUE(WaitUntil([&] { return HelpBoxGone(x(), HelpBox()); }, seconds(10)))
      << "the help box stayed";
  const std::vector<Point> points = CornersAndCentre();
  ASSERT_TRUE(WaitForColour(points, kPageColour, seconds(30))) << ColoursAt(points);
  const std::vector<ProcessRef> before = RunningDescendantsNamed(program().pid(), kWebProcessName);
  ASSERT_EQ(before.size(), 1u) << "not one web process below the program";

  // Until the line and a little after: every sample shows the page alone.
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
  EXPECT_TRUE(WaitUntil([&] { return !StillRuns(before.front()); }, seconds(5)))
      << "the old web process still runs";
  EXPECT_EQ(RunningDescendantsNamed(program().pid(), kWebProcessName).size(), 1u);
  busy.reset();

  // The keys work as before.
  FocusMainWindow();
  TapKey(x(), XK_F1);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), HelpBox()); }, seconds(5)))
      << "F1 showed no help box after the renewal";
}

// The page's colour 2 s after its load, white before; the second draws its
// splash for 3 s, on one core that a busy loop shares (the bound is longer
// there, at a larger time scale).
INSTANTIATE_TEST_SUITE_P(
    Cases, RenewalSwapTest,
    ::testing::Values(SwapCase{"Quiet", GrowingPageOptions{}, false, "0.1"},
                      SwapCase{"SplashOnOneBusyCore",
                               GrowingPageOptions{milliseconds(3000), true, 0, false}, true,
                               "0.25"}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

// The fresh page's process ends while it shows its splash: its view shows
// its waiting screen beneath and loads again, and is shown only once it
// shows its page; the screen keeps the page throughout.
TEST_F(RenewalTest, ARenewalWhoseProcessEndsBeforeItIsShownNeverShows) {
  ServePage(GrowingPageOptions{milliseconds(4000), true, 0, false});
  LaunchOptions options;
  options.arguments = {"x"};
  options.environment["LUMENPANE_TEST_RENEWAL_CEILING_MB"] = "300";
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = "0.1";
  Launch(std::move(options));
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  const std::vector<Point> points = CornersAndCentre();
  ASSERT_TRUE(WaitForColour(points, kPageColour, seconds(30))) << ColoursAt(points);
  const std::vector<ProcessRef> first = RunningDescendantsNamed(program().pid(), kWebProcessName);
  ASSERT_EQ(first.size(), 1u);

  std::vector<std::string> wrong;
  int samples = 0;
  auto sample = [&] {
    ++samples;
    if (!WaitForColour(points, kPageColour, milliseconds(0)))
      wrong.push_back(std::to_string(samples) + ": " + ColoursAt(points));
  };
  std::optional<ProcessRef> fresh;
  ASSERT_TRUE(WaitUntil(
      [&] {
        sample();
        // Once its page is asked for: a process ended before it has started
        // ends the engine with it.
        if (server_.RequestCount(kPagePath) < 2) return false;
        for (const ProcessRef& process : RunningDescendantsNamed(program().pid(), kWebProcessName))
          if (process.pid != first.front().pid) fresh = process;
        return fresh.has_value();
      },
      kRenewalDeadline, kSampleEvery))
      << "no renewal began\n"
      << program().Stderr();
  ASSERT_EQ(::kill(fresh->pid, SIGKILL), 0);

  std::optional<std::chrono::steady_clock::time_point> renewed;
  const auto give_up = std::chrono::steady_clock::now() + kRenewalDeadline;
  while (std::chrono::steady_clock::now() < give_up &&
         (!renewed || std::chrono::steady_clock::now() < *renewed + kWatchAfter)) {
    sample();
    if (!renewed && !RenewalLines().empty()) renewed = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kSampleEvery);
  }
  ASSERT_TRUE(renewed) << "no renewal after the fresh process ended\n" << program().Stderr();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << samples
                             << " screenshots showed something else, first: " << wrong.front();
}

struct PointerEvent {
  std::string page, kind;
  int x = -1, y = -1;
};

std::string QueryValue(const std::string& target, const std::string& key) {
  const std::size_t at = target.find(key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 1;
  return target.substr(from, target.find('&', from) - from);
}

TEST_F(RenewalTest, APointerThatRestsIsNoNewHoverForTheFreshPage) {
  constexpr Point kRest{400, 300}, kMoved{700, 420};
  ServePage(GrowingPageOptions{milliseconds(0), false, 0, true});
  MovePointer(x(), kRest.x, kRest.y);
  LaunchOptions options;
  options.arguments = {"x"};  // no help box over the pointer
  options.environment["LUMENPANE_TEST_RENEWAL_CEILING_MB"] = "300";
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = "0.1";
  Launch(std::move(options));
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  auto events = [&] {
    std::vector<PointerEvent> found;
    for (const HttpRequest& request : server_.Requests(kPointerPath))
      found.push_back({QueryValue(request.target, "page"), QueryValue(request.target, "kind"),
                       std::atoi(QueryValue(request.target, "x").c_str()),
                       std::atoi(QueryValue(request.target, "y").c_str())});
    return found;
  };
  ASSERT_TRUE(WaitUntil([&] { return !RenewalLines().empty(); }, seconds(90)))
      << "no renewal\n"
      << program().Stderr();

  // Moved only now: what the fresh page had before this move came from a
  // pointer that rested.
  MovePointer(x(), kMoved.x, kMoved.y);
  std::string first, fresh;
  auto moved_seen = [&] {
    for (const PointerEvent& event : events()) {
      if (first.empty()) first = event.page;
      if (event.page != first) fresh = event.page;
      if (!fresh.empty() && event.page == fresh && event.x == kMoved.x && event.y == kMoved.y)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(moved_seen, seconds(10))) << "the fresh page saw no pointer move";
  int first_count = 0, fresh_count = 0;
  std::string fresh_events;
  for (const PointerEvent& event : events()) {
    if (event.kind == "load") continue;
    if (event.page == first) ++first_count;
    if (event.page == fresh && (event.x != kMoved.x || event.y != kMoved.y)) {
      ++fresh_count;
      fresh_events +=
          " " + event.kind + "@" + std::to_string(event.x) + "," + std::to_string(event.y);
    }
  }
  EXPECT_LE(fresh_count, first_count)
      << "the fresh page had pointer events the first had not:" << fresh_events;
}

}  // namespace
}  // namespace lumenpane::test
