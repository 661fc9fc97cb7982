// The kiosk session's script under a display manager's X server: it turns
// the screen blanking off, runs the program in the home folder, starts it
// again when it fails, with none of its page's processes left over, and ends
// when the program ends normally or its display has gone.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pages.h"
#include "process_tree.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kPageColour{220, 140, 30};

class SessionTest : public ProgramTest {
 protected:
  void SetUp() override { StartDisplay(1024, 768); }

  // What `xset q` says of the X server's settings.
  std::string ServerSettings() {
    ProcessOptions options;
    options.binary = "/usr/bin/xset";
    options.arguments = {"q"};
    options.working_directory = "/";
    options.environment = {{"DISPLAY", server().display_name()}};
    options.stdout_file = "/dev/null";
    options.stderr_file = "/dev/null";
    ChildProcess xset(std::move(options));
    if (!xset.WaitForExit(kExitDeadline)) return "xset q did not end";
    WaitUntil([&] { return xset.OutputEnded(); }, seconds(5));
    return xset.Stdout();
  }

  // Starts the kiosk session's script, which finds the program on its PATH.
  void LaunchSession() {
    LaunchOptions options;
    options.binary = LUMENPANE_SESSION_SCRIPT;
    options.environment["PATH"] =
        ProgramBinary().parent_path().string() + ":" + std::string(std::getenv("PATH"));
    Launch(std::move(options));
  }

  // The program's processes in the home folder.
  std::vector<pid_t> ProgramsInHome() {
    std::vector<pid_t> found;
    for (const ProcessInfo& process : ProcessesIn(home_dir()))
      if (process.executable == fs::canonical(ProgramBinary())) found.push_back(process.pid);
    return found;
  }

  // Waits for exactly one program in the home folder, other than `not_this`.
  std::optional<pid_t> WaitForProgram(pid_t not_this = 0) {
    std::optional<pid_t> found;
    WaitUntil(
        [&] {
          std::vector<pid_t> programs = ProgramsInHome();
          if (programs.size() == 1 && programs[0] != not_this) found = programs[0];
          return found.has_value();
        },
        kStartDeadline);
    return found;
  }
};

TEST_F(SessionTest, KeepsTheScreenOnAndThePageShowing) {
  ASSERT_NE(ServerSettings().find("prefer blanking:  yes"), std::string::npos)
      << "the server blanks nothing to begin with";
  WriteFile(home_dir() / "url.txt", WritePage(SolidPage(kPageColour)) + "\r\n");
  LaunchSession();

  // 1. The program runs in the home folder, over the whole screen.
  std::optional<pid_t> first = WaitForProgram();
  ASSERT_TRUE(first) << "the program does not run in the home folder:\n" << program().Stderr();
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  // 2. The X server neither blanks the screen nor powers it down.
  const std::string settings = ServerSettings();
  EXPECT_NE(settings.find("prefer blanking:  no"), std::string::npos) << settings;
  EXPECT_NE(settings.find("timeout:  0 "), std::string::npos) << settings;
  EXPECT_TRUE(settings.find("DPMS is Disabled") != std::string::npos ||
              settings.find("Server does not have the DPMS Extension") != std::string::npos)
      << settings;

  // 3. A program that fails is started again. Killed hard, as the kernel's
  // out-of-memory killer does, it can't end its page's processes: the
  // session does, at once, even one that is stopped and would never notice.
  const std::vector<ProcessRef> page = RunningPageProcesses(*first);
  ASSERT_FALSE(page.empty()) << "no page process below the program";
  ASSERT_EQ(::kill(page.front().pid, SIGSTOP), 0);
  ASSERT_EQ(::kill(*first, SIGKILL), 0);
  EXPECT_TRUE(WaitUntilAllEnd(page, seconds(1)))
      << "a page process outlived the killed program by a second:" << StillRunning(page);
  std::optional<pid_t> second = WaitForProgram(*first);
  ASSERT_TRUE(second) << "the program was not started again:\n" << program().Stderr();
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  // 4. Escape ends the program, and with it the session.
  FocusMainWindow();
  TapKey(x(), XK_Escape);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the session still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
  EXPECT_TRUE(ProgramsInHome().empty());
}

TEST_F(SessionTest, StartsTheProgramAgainWhenUrlTxtChanges) {
  constexpr Rgb kNewColour{30, 90, 200};
  WriteFile(home_dir() / "url.txt", WritePage(SolidPage(kPageColour)) + "\r\n");
  LaunchSession();
  std::optional<pid_t> first = WaitForProgram();
  ASSERT_TRUE(first) << "the program does not run in the home folder:\n" << program().Stderr();
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  // A new address, written whole under another name and renamed into place,
  // as a configuration tool does.
  const fs::path page = work_dir() / "new.html";
  WriteFile(page, SolidPage(kNewColour));
  WriteFile(home_dir() / "url.txt.new", "file://" + page.string() + "\r\n");
  fs::rename(home_dir() / "url.txt.new", home_dir() / "url.txt");
  std::optional<pid_t> second = WaitForProgram(*first);
  ASSERT_TRUE(second) << "the program was not started again:\n" << program().Stderr();
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kNewColour)) << ColoursAt(CornersAndCentre());

  // The session goes on as before: Escape ends it.
  FocusMainWindow();
  TapKey(x(), XK_Escape);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the session still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
  EXPECT_TRUE(ProgramsInHome().empty());
}

TEST_F(SessionTest, EndsWhenTheDisplayHasGone) {
  WriteFile(home_dir() / "url.txt", WritePage(SolidPage(kPageColour)) + "\r\n");
  LaunchSession();
  ASSERT_TRUE(WaitForProgram()) << "the program does not run in the home folder:\n"
                                << program().Stderr();
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  // The program says so and ends with exit code 2; the session, not trying
  // it again, ends with that code at once.
  StopDisplay();
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the session still runs without its display";
  EXPECT_EQ(status->ToString(), "exit code 2");
  EXPECT_TRUE(ProgramsInHome().empty());
  EXPECT_EQ(ProgramMessages().size(), 1u) << program().Stderr();
}

}  // namespace
}  // namespace lumenpane::test
