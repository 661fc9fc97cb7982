// The engine's web content process runs in WebKit's bubblewrap sandbox
// wherever the system lets bubblewrap make its namespaces, and the page
// still shows. Run as root, one line says that the page's process keeps
// root's rights, as it does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "pages.h"
#include "process_tree.h"
#include "program_test.h"
#include "system/sandbox_check.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{40, 170, 90};

std::size_t WordCount(const std::string& text) {
  std::istringstream words(text);
  std::size_t count = 0;
  for (std::string word; words >> word;) ++count;
  return count;
}

class SandboxTest : public ProgramTest {};

TEST_F(SandboxTest, WebContentProcessRunsInItsOwnPidNamespaceUnderSeccomp) {
  StartDisplay(1280, 720);
  UsePage(SolidPage(kPageColour));
  Launch({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  std::optional<pid_t> web = DescendantNamed(program().pid(), kWebProcessName);
  ASSERT_TRUE(web) << "no web content process below the program";
  const std::string pids = StatusField(*web, "NSpid");
  const std::string seccomp = StatusField(*web, "Seccomp");
  // As root, the line comes first, with or without the sandbox.
  const bool root = ::geteuid() == 0;
  std::vector<std::string> lines;
  if (root) lines.push_back(kRootNotice);
  // What the root line says: the page's process has every capability root
  // has; a normal user's has none.
  const std::string capabilities = StatusField(*web, "CapEff");
  if (root) {
    EXPECT_EQ(capabilities, StatusField(::getpid(), "CapEff"));
  } else {
    EXPECT_EQ(capabilities, "0000000000000000");
  }
  SandboxCheck check = CheckSandbox();
  if (!check.available) {
    // Where bubblewrap can't make its namespaces (a container, a chroot, a
    // kernel that refuses them), the page runs without it, as the one line says.
    EXPECT_EQ(WordCount(pids), 1u) << "NSpid: " << pids;
    lines.push_back(kNoSandboxNotice + check.reason);
    EXPECT_EQ(AllProgramMessages(), lines) << program().Stderr();
    GTEST_SKIP() << "The sandbox's own checks were skipped: this machine can't give the page "
                    "its sandbox ("
                 << check.reason << ").";
  }
  // One process id per PID namespace, from ours down to its own.
  EXPECT_EQ(WordCount(pids), 2u) << "NSpid: " << pids;
  EXPECT_EQ(seccomp, "2") << "seccomp mode 2 is a filter";
  EXPECT_EQ(AllProgramMessages(), lines) << program().Stderr();
}

}  // namespace
}  // namespace lumenpane::test
