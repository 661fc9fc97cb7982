// What the program leaves behind: nothing. The engine's sandbox makes a
// folder for each page process (.flatpak/webkit-PID-N in the runtime
// folder); a crash loop of 20 kills leaves none of them, with or without
// XDG_RUNTIME_DIR, nor the runtime folder the program makes of its own. And
// when the display goes away under it, the program says so in one line and
// ends with exit code 2, leaving nothing either: no folder, and no page
// process, even one busy in a script.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pages.h"
#include "process_tree.h"
#include "program_test.h"
#include "system/sandbox_check.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kPageColour{70, 150, 110};
constexpr int kKills = 20;

// The folders that `folder` holds now (none when it is not there).
std::vector<fs::path> FoldersIn(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    if (entry.is_directory()) folders.push_back(entry.path());
  return folders;
}

std::string Listed(const std::vector<fs::path>& paths) {
  std::string list;
  for (const fs::path& path : paths) list += " " + path.string();
  return list.empty() ? " (none)" : list;
}

class LeftoversTest : public ProgramTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    StartDisplay(800, 600);
    UsePage(SolidPage(kPageColour));
  }

  bool WithRuntimeDir() const { return GetParam(); }

  // "lumenpane-UID" in the test's temporary folder: where the program makes
  // its runtime folder when XDG_RUNTIME_DIR is unset.
  fs::path PrivateBase() const { return tmp_dir() / ("lumenpane-" + std::to_string(::getuid())); }

  // Where the engine's sandbox puts its folders for this run.
  std::vector<fs::path> SandboxFolders() {
    if (WithRuntimeDir()) return FoldersIn(runtime_dir() / ".flatpak");
    std::vector<fs::path> found;
    for (const fs::path& own : FoldersIn(PrivateBase()))
      for (const fs::path& folder : FoldersIn(own / ".flatpak")) found.push_back(folder);
    return found;
  }

  void LaunchHere() {
    LaunchOptions options;
    options.arguments = {"x"};
    options.environment["TMPDIR"] = tmp_dir().string();
    if (!WithRuntimeDir()) options.environment["XDG_RUNTIME_DIR"] = std::nullopt;
    Launch(std::move(options));
  }

  bool IsOwn(const fs::path& sandbox_folder) {
    const std::string own = "webkit-" + std::to_string(program().pid()) + "-";
    return sandbox_folder.filename().string().rfind(own, 0) == 0;
  }

  // The sandbox folders of programs other than the one that runs now.
  std::vector<fs::path> OthersSandboxFolders() {
    std::vector<fs::path> others;
    for (const fs::path& folder : SandboxFolders())
      if (!IsOwn(folder)) others.push_back(folder);
    return others;
  }

  bool HasOwnSandboxFolder() {
    for (const fs::path& folder : SandboxFolders())
      if (IsOwn(folder)) return true;
    return false;
  }

  // Nothing is left where the program or the engine could have put it.
  void ExpectNothingLeft() {
    EXPECT_EQ(Listed(FoldersIn(runtime_dir() / ".flatpak")), " (none)");
    EXPECT_EQ(Listed(FoldersIn(tmp_dir())), " (none)");
    EXPECT_FALSE(fs::exists(home_dir() / ".cache/.flatpak"));
    EXPECT_FALSE(fs::exists(home_dir() / ".cache/webkitgtk"));
  }
};

TEST_P(LeftoversTest, ACrashLoopOfTwentyKillsLeavesNoFolderBehind) {
  if (SandboxCheck check = CheckSandbox(); !check.available)
    GTEST_SKIP() << "no sandbox here, so the engine makes no folders for it: " << check.reason;
  for (int kill = 0; kill < kKills; ++kill) {
    LaunchHere();
    // The page's process has started: its sandbox folder is there, and
    // those the killed program left are gone.
    ASSERT_TRUE(WaitUntil([&] { return HasOwnSandboxFolder(); }, kStartDeadline))
        << "kill " << kill << ": no sandbox folder\n"
        << program().Stderr();
    EXPECT_EQ(Listed(OthersSandboxFolders()), " (none)") << "kill " << kill;
    if (!WithRuntimeDir()) {
      EXPECT_EQ(FoldersIn(PrivateBase()).size(), 1u)
          << "kill " << kill << ":" << Listed(FoldersIn(PrivateBase()))
          << (program().Running() ? "" : ", the program has ended") << "\n"
          << program().Stderr();
    }
    ASSERT_EQ(::kill(program().pid(), SIGKILL), 0);
    ASSERT_TRUE(program().WaitForExit(kExitDeadline));
  }
  // A run that ends normally takes the last one with it.
  LaunchHere();
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  EXPECT_TRUE(HasOwnSandboxFolder());
  EXPECT_EQ(Listed(OthersSandboxFolders()), " (none)");
  program().Signal(SIGTERM);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
  ExpectNothingLeft();
  EXPECT_EQ(ProgramMessages(), std::vector<std::string>{}) << program().Stderr();
}

TEST_P(LeftoversTest, TheDisplayGoingAwayIsOneLineAndExitCodeTwo) {
  // A page busy in a script: its process would not notice the program go.
  std::string page = SolidPage(kPageColour);
  page.insert(page.find("</body>"),
              "<script>setTimeout(function () { for (;;) {} }, 300);</script>");
  UsePage(page);
  LaunchHere();
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  std::this_thread::sleep_for(seconds(1));  // The loop has begun.
  const std::vector<ProcessRef> page_processes = RunningPageProcesses(program().pid());
  ASSERT_FALSE(page_processes.empty()) << "no page process below the program";
  const std::string display = server().display_name();
  StopDisplay();
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs without its display";
  EXPECT_EQ(status->ToString(), "exit code 2");
  EXPECT_TRUE(WaitUntilAllEnd(page_processes, seconds(1)))
      << "a page process outlived the program by a second:" << StillRunning(page_processes);
  EXPECT_EQ(ProgramMessages(),
            std::vector<std::string>{"lumenpane: The display \"" + display +
                                     "\" has gone (its X server ended or the connection to it "
                                     "broke)"})
      << program().Stderr();
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(RuntimeDir, LeftoversTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Set" : "Unset");
                         });

}  // namespace
}  // namespace lumenpane::test
