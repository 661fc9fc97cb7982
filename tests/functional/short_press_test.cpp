// Short presses of the two keys on a busy program: a press whose down and
// up both come before the key watch looks still counts, once.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <vector>

#include "help_box.h"
#include "pages.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{30, 120, 130};
constexpr int kBandHeight = 100;
// Down and up as close together as XTest makes them: well within 2 ms.
constexpr milliseconds kNoHold{0};

// One processor of those the test may use.
int OneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
      if (CPU_ISSET(cpu, &allowed)) return cpu;
  return 0;
}

cpu_set_t Only(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return set;
}

// A process that keeps one processor busy until it is ended.
class BusyLoop {
 public:
  explicit BusyLoop(int cpu) {
    const cpu_set_t set = Only(cpu);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::sched_setaffinity(0, sizeof set, &set);
      for (;;) spins_ += 1;
    }
  }
  ~BusyLoop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  BusyLoop(const BusyLoop&) = delete;
  BusyLoop& operator=(const BusyLoop&) = delete;
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  static inline std::atomic<unsigned long> spins_{0};  // work the compiler can't drop
};

// The program, and the page's processes it starts, on one processor beside
// a busy loop, showing a page that redraws without end.
class ShortPressTest : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(busy_.Started()) << "no busy loop";
    StartDisplay(1920, 1080);
    UsePage(RestlessPage(kPageColour, kBandHeight));
    LaunchOptions options;
    options.arguments = {"x"};
    options.pre_exec = [set = Only(cpu_)] {
      if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(126);
    };
    Launch(std::move(options));
    ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
    ASSERT_TRUE(WaitForColour(PageSpots(), kPageColour)) << ColoursAt(PageSpots());
    FocusMainWindow();
  }

  // Spots where the box shows when it does, and the still page when it does not.
  std::vector<Point> PageSpots() const {
    const Rect box = HelpBox();
    return {{box.x + 150, box.y + 110}, {box.x + 6, box.y + 78}, {0, ScreenArea().height - 1}};
  }

  bool BoxShown() { return HelpBoxShown(x(), HelpBox()); }
  bool BoxGone() { return HelpBoxGone(x(), HelpBox()); }

  void ExpectNormalEnd() {
    std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
    ASSERT_TRUE(status) << "a short press of Escape did not end the program";
    EXPECT_EQ(status->ToString(), "exit code 0");
  }

 private:
  int cpu_ = OneProcessor();
  BusyLoop busy_{cpu_};
};

TEST_F(ShortPressTest, EscapeEndsTheProgram) {
  TapKey(x(), XK_Escape, kNoHold);
  ExpectNormalEnd();
}

// Shown once: the box goes after its display and does not come back.
TEST_F(ShortPressTest, F1ShowsTheBoxOnce) {
  TapKey(x(), XK_F1, kNoHold);
  ASSERT_TRUE(WaitUntil([&] { return BoxShown(); }, seconds(10))) << "F1 showed no box";
  ASSERT_TRUE(WaitForColour(PageSpots(), kPageColour, seconds(10)))
      << "the box did not go: " << ColoursAt(PageSpots());
  EXPECT_FALSE(WaitUntil([&] { return !BoxGone(); }, seconds(3))) << "the box came back";
  EXPECT_TRUE(program().Running());
}

// While the box shows, the key watch looks only between the box's sleeps:
// a press that falls within one of them still ends the program, once the
// box has hidden.
TEST_F(ShortPressTest, EscapeWhileTheBoxShowsEndsTheProgramAfterTheBox) {
  TapKey(x(), XK_F1);
  ASSERT_TRUE(WaitUntil([&] { return BoxShown(); }, seconds(10))) << "F1 showed no box";
  TapKey(x(), XK_Escape, kNoHold);
  ExpectNormalEnd();
}

}  // namespace
}  // namespace lumenpane::test
