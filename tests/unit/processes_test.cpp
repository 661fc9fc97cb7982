// The processes as /proc shows them: on real processes that the test forks.
#include "system/processes.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A process of the test's own: forked, named, with memory of its own written
// and, when asked, a child of its own; both wait until they are killed.
class TestProcess {
 public:
  struct Options {
    const char* name;
    std::uint64_t written_mib = 0;
    const char* child_name = nullptr;
  };

  // Returns only after the forked process has reported over the pipe, so names are set and memory
  // is written before a test looks at them.
  explicit TestProcess(const Options& options) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // Run never returns, so the lines below belong to the test process alone. It closes its write
    // end so that a child exiting before its report ends the read, leaving child_ at -1, instead
    // of blocking it.
    if (pid_ == 0) Run(options, ready[1]);
    ::close(ready[1]);
    // The child's own child, or 0: told once both are ready.
    if (::read(ready[0], &child_, sizeof child_) != sizeof child_) child_ = -1;
    ::close(ready[0]);
  }
  // The check on child_ matters: kill with 0 would signal the test's own process group, and with
  // -1 every process it may signal. Only the direct child can be waited for here, and waiting
  // keeps it from staying behind as a zombie.
  ~TestProcess() {
    if (child_ > 0) ::kill(child_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and wait for the same process ids a second time.
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  pid_t pid() const { return pid_; }
  // 0 when no child was asked for, -1 when the process failed to report.
  pid_t child() const { return child_; }

 private:
  [[noreturn]] static void WaitToBeKilled() {
    // pause returns after a handled signal, hence the loop.
    for (;;) ::pause();
  }

  // Runs in the forked process, which leaves through _exit or a signal and so never falls back
  // into the test code. The death signal makes the kernel kill it if the test dies without running
  // the destructor.
  [[noreturn]] static void Run(const Options& options, int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NAME, options.name);
    if (options.written_mib != 0) {
      auto* memory = static_cast<char*>(std::malloc(options.written_mib * kMiB));
      if (memory == nullptr) ::_exit(1);
      // Writing is what makes the pages count: memory merely allocated has no pages of its own
      // yet. It stays allocated for as long as the process lives.
      std::memset(memory, 1, options.written_mib * kMiB);
    }
    pid_t child = 0;
    if (options.child_name != nullptr) {
      // A second pipe holds the report back until the inner child has set its name; otherwise a
      // test could still read the name inherited from its parent.
      int child_ready[2];
      if (::pipe(child_ready) != 0) ::_exit(1);
      child = ::fork();
      if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::prctl(PR_SET_NAME, options.child_name);
        // The one byte sent is the terminator of the empty literal.
        if (::write(child_ready[1], "", 1) != 1) ::_exit(1);
        WaitToBeKilled();
      }
      char named = 0;
      if (child < 0 || ::read(child_ready[0], &named, 1) != 1) ::_exit(1);
    }
    if (::write(ready, &child, sizeof child) != sizeof child) ::_exit(1);
    WaitToBeKilled();
  }

  pid_t pid_ = 0;
  pid_t child_ = -1;
};

// The process id of a process that has ended.
pid_t EndedProcess() {
  // The wait removes the process from /proc, where it would otherwise remain as a zombie. _exit
  // skips the exit handlers and buffered output copied from the test.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

bool Holds(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(Processes, FindsAProcessesDescendantsByTheirParents) {
  const pid_t self = ::getpid();
  TestProcess process({.name = "lp-test-parent", .child_name = "lp-test-child"});
  // Stops here on 0 or -1, which the checks below would take for a process id.
  ASSERT_GT(process.child(), 0);

  const std::vector<pid_t> below = Descendants(self);
  ASSERT_TRUE(Holds(below, process.pid()));
  ASSERT_TRUE(Holds(below, process.child()))
      << "the child's child " << process.child() << " has the parent " << ParentOf(process.child())
      << " and the name \"" << CommandName(process.child()) << "\"";
  EXPECT_LT(std::find(below.begin(), below.end(), process.pid()),
            std::find(below.begin(), below.end(), process.child()))
      << "a parent comes before its children";
  EXPECT_EQ(Descendants(process.pid()), std::vector<pid_t>{process.child()});
  EXPECT_TRUE(Descendants(process.child()).empty());

  // ChildrenOf goes one level down, whereas Descendants above also holds the child's child.
  EXPECT_TRUE(Holds(ChildrenOf(self), process.pid()));
  EXPECT_FALSE(Holds(ChildrenOf(self), process.child()));
  EXPECT_EQ(ChildrenOf(process.pid()), std::vector<pid_t>{process.child()});

  EXPECT_EQ(WithName(below, "lp-test-parent"), std::vector<pid_t>{process.pid()});
  EXPECT_EQ(WithName(below, "lp-test-child"), std::vector<pid_t>{process.child()});
  EXPECT_TRUE(WithName(below, "lp-test-none").empty());
  EXPECT_EQ(DescendantsNamed(self, "lp-test-child"), std::vector<pid_t>{process.child()});
  EXPECT_EQ(DescendantsNamed(process.pid(), "lp-test-child"), std::vector<pid_t>{process.child()});
  // A process is not its own descendant, even when its name matches.
  EXPECT_TRUE(DescendantsNamed(process.child(), "lp-test-child").empty());
  EXPECT_TRUE(DescendantsNamed(self, "lp-test-none").empty());

  EXPECT_TRUE(DescendsFrom(process.child(), self));
  EXPECT_TRUE(DescendsFrom(process.child(), process.pid()));
  EXPECT_FALSE(DescendsFrom(process.pid(), process.child()));
  EXPECT_FALSE(DescendsFrom(self, process.pid()));
  EXPECT_TRUE(Holds(AllProcesses(), process.child()));
}

// The parent comes after the command name, which may hold blanks and
// parentheses of its own.
TEST(Processes, ReadsTheParentPastANameWithParentheses) {
  // In a stat line the name stands in parentheses before the state and the parent. With ") (1) 2",
  // a reader stopping at the first ")" would take "(1)" for the state and 2 for the parent.
  const char* const names[] = {"plain", ") (1) 2", "a b", "(x)"};
  for (const char* name : names) {
    TestProcess process({.name = name});
    EXPECT_EQ(CommandName(process.pid()), name);
    EXPECT_EQ(ParentOf(process.pid()), ::getpid()) << name;
  }
  // The kernel keeps 15 characters of a longer name.
  TestProcess cut({.name = "WebKitWebProcess"});
  // The name set has 16 characters, so its last one is lost; kWebProcessName must hold the
  // shortened form to match.
  EXPECT_EQ(CommandName(cut.pid()), kWebProcessName);
}

TEST(Processes, AProcessThatHasEndedHasNothingToRead) {
  const pid_t ended = EndedProcess();
  EXPECT_EQ(CommandName(ended), "");
  EXPECT_EQ(ParentOf(ended), 0);
  EXPECT_EQ(AnonymousKib(ended), 0u);
  EXPECT_FALSE(DescendsFrom(ended, ::getpid()));
  EXPECT_FALSE(Holds(Descendants(::getpid()), ended));
  EXPECT_FALSE(Holds(AllProcesses(), ended));
}

// What a process has written of its own memory counts; what it shares with
// the test from before the fork counts in both.
TEST(Processes, CountsTheAnonymousMemoryAProcessWrote) {
  TestProcess small({.name = "lp-test-small"});
  TestProcess large({.name = "lp-test-large", .written_mib = 64});
  const std::uint64_t small_kib = AnonymousKib(small.pid());
  const std::uint64_t large_kib = AnonymousKib(large.pid());
  EXPECT_GT(small_kib, 0u);
  // Both processes inherit about the same memory from the test, so the difference is mainly the 64
  // MiB written. One MiB of slack is allowed: at least 65536 - 1024 = 64512 KiB more.
  EXPECT_GE(large_kib, small_kib + 64 * 1024 - 1024)
      << small_kib << " KiB, " << large_kib << " KiB";
}

TEST(Processes, TellsTheMachinesMemoryAsTheKernelCountsIt) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t total_kib = 0;
  while (meminfo >> key && key != "MemTotal:") meminfo.ignore(256, '\n');
  ASSERT_TRUE(meminfo >> total_kib);
  // The kernel gives MemTotal in KiB, so the bytes are divided by 1024 before the two are
  // compared.
  EXPECT_EQ(MachineMemoryBytes() / 1024, total_kib);
}

}  // namespace
