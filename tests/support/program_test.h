// The fixture of the functional tests: a private X server, a fresh directory
// to run the program in, the program itself, and ways to watch it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "rgb.h"
#include "temp_dir.h"
#include "wait.h"
#include "x_session.h"
#include "xvfb_server.h"

namespace lumenpane::test {

// The build's settings, as the program was built with them.
inline const std::string kAppId = LUMENPANE_APP_ID;
inline const std::string kHomeHost = LUMENPANE_HOME_HOST;
inline const std::string kWindowTitle = "Lumenpane";
// How the program's line begins when the page must run without a sandbox.
inline const std::string kNoSandboxNotice = "lumenpane: The page runs without a sandbox: ";
// The program's line when it runs as root.
inline const std::string kRootNotice =
    "lumenpane: Running as root: the page's process keeps root's rights, which its sandbox can't "
    "take away; run Lumenpane as a normal user";

struct Point {
  int x, y;
};

struct LaunchOptions {
  std::vector<std::string> arguments;
  // Changes to the usual environment: a value sets a variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> environment;
  // Runs in the child just before exec; see ProcessOptions::pre_exec.
  std::function<void()> pre_exec;
  // Another program to start in the program's place, with the same
  // environment: one that starts the program itself, such as a screen saver.
  std::filesystem::path binary;
};

// The program under test: the build's, or LUMENPANE_TEST_BINARY.
std::filesystem::path ProgramBinary();

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;
  // After a failure: saves a screenshot in the build tree's
  // tests/functional/screenshots and prints what the program wrote.
  void TearDown() override;

  // Starts the X server with one screen of this size.
  void StartDisplay(int width = 1920, int height = 1080);
  // Ends the X server, as when a display goes away under the program.
  void StopDisplay();
  XvfbServer& server() { return *server_; }
  XSession& x() { return *x_; }
  Rect ScreenArea() const { return {0, 0, server_->width(), server_->height()}; }
  // Where the help box shows on this screen.
  Rect HelpBox() const;

  // The program's current directory, and the start-page file in it.
  const std::filesystem::path& work_dir() const { return work_dir_; }
  std::filesystem::path url_file() const { return work_dir_ / "url.txt"; }
  // The home folder the program is given.
  std::filesystem::path home_dir() const { return temp_.path() / "home"; }
  // The runtime folder the program is given as XDG_RUNTIME_DIR.
  std::filesystem::path runtime_dir() const { return temp_.path() / "runtime"; }
  // A temporary folder of the test's own, for a program given it as TMPDIR.
  std::filesystem::path tmp_dir() const { return temp_.path() / "tmp"; }
  // Writes `html` to a page file outside the work directory and returns its address.
  std::string WritePage(const std::string& html);
  // Writes `html` as a page and its address, with CR LF, to url.txt.
  void UsePage(const std::string& html);
  // Hands every file the test made to this user, for a program run as that
  // user, with a copy of the program among them: the build's own may lie
  // where that user can't go (in a checkout under a folder of mode 700).
  void GiveFilesTo(uid_t uid, gid_t gid);
  // Under root, has `options` start the program as nobody, and hands every
  // file the test made to nobody: for programs that refuse to run as root.
  void RunAsNobodyUnderRoot(LaunchOptions& options);
  // The program that Launch starts: ProgramBinary(), or after GiveFilesTo
  // the copy that the files' user can run.
  const std::filesystem::path& program_binary() const { return program_binary_; }
  // A copy of `file` (a program or a script) in the test's own folder, for a
  // program run as another user: the checkout may lie where that user can't
  // go. Made before GiveFilesTo, it is handed over with the rest.
  std::filesystem::path CopyIntoTestFolder(const std::filesystem::path& file);

  // Starts the program; one per test.
  ChildProcess& Launch(LaunchOptions options = {});
  ChildProcess& Launch(std::vector<std::string> arguments);
  ChildProcess& program() { return *process_; }

  // The program's mapped top-level windows now.
  std::vector<WindowInfo> Windows();
  // Waits for the program's main window (its one window that is not a dialog).
  std::optional<WindowInfo> WaitForMainWindow(milliseconds timeout = kStartDeadline);
  // Waits for the program's error box (a dialog window).
  std::optional<WindowInfo> WaitForErrorBox(milliseconds timeout = kStartDeadline);
  // Gives the main window the keyboard focus, as a window manager would.
  void FocusMainWindow();

  // Waits until each of `points` on the screen shows `colour`.
  bool WaitForColour(const std::vector<Point>& points, const Rgb& colour,
                     milliseconds timeout = kStartDeadline);
  // The colours at `points` now, for a failure message.
  std::string ColoursAt(const std::vector<Point>& points);
  // The four corners and the centre of the screen.
  std::vector<Point> CornersAndCentre() const;

  // Lines the program wrote to standard error that begin with "lumenpane: ",
  // but for the one that says the machine can't give the page its sandbox
  // and the one that says it runs as root: those tell of the machine and the
  // user, not of the case (the sandbox test checks them).
  std::vector<std::string> ProgramMessages();
  // The same with that line, when it was written.
  std::vector<std::string> AllProgramMessages();

  // Waits for the end of a failed start-up: exit code 1 and standard error
  // one line, "lumenpane: Exception EOSError in module … <reason>.", which
  // must end in `reason` followed by the full stop.
  void ExpectFailedStart(const std::string& reason);

 private:
  TempDir temp_;
  std::filesystem::path program_binary_;
  std::filesystem::path work_dir_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XSession> x_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace lumenpane::test
