/*
 * Sets up a private world for one test: a temporary directory with home, runtime and work folders,
 * an X server, and the program started with an environment built for it. A test calls StartDisplay
 * before Launch when the program needs a screen, then watches windows, pixels and standard error
 * by polling until a deadline. The window helpers need both the X session and the process, since
 * they ask for windows by the process's id. After a failure TearDown records the screen and the
 * program's output while both still exist.
 */
#include "program_test.h"

#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "help_box.h"
#include "x_input.h"
#include "x_screen.h"

namespace lumenpane::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDialogType = "_NET_WM_WINDOW_TYPE_DIALOG";

fs::path MakeDirectory(const fs::path& path, fs::perms perms = fs::perms::owner_all) {
  fs::create_directories(path);
  fs::permissions(path, perms);
  return path;
}

std::string SafeFileName(std::string name) {
  // Parameterized tests have slashes in their names: "All/Suite.Case/0" becomes
  // "All_Suite.Case_0", one file name and not a path.
  for (char& c : name)
    if (c == '/' || c == ' ') c = '_';
  return name;
}

}  // namespace

fs::path ProgramBinary() {
  // LUMENPANE_TEST_BINARY runs the tests against another build of the program.
  const char* binary = std::getenv("LUMENPANE_TEST_BINARY");
  // A variable that is set but empty counts as unset.
  return binary != nullptr && binary[0] != '\0' ? binary : LUMENPANE_BINARY;
}

ProgramTest::ProgramTest() : program_binary_(ProgramBinary()) {
  // MakeDirectory gives the last folder of each path mode 700, which XDG_RUNTIME_DIR calls for;
  // parents made on the way keep the default mode.
  work_dir_ = MakeDirectory(temp_.path() / "work");
  MakeDirectory(temp_.path() / "home/.cache");
  MakeDirectory(temp_.path() / "home/.config");
  MakeDirectory(temp_.path() / "home/.local/share");
  MakeDirectory(temp_.path() / "runtime");
  MakeDirectory(temp_.path() / "tmp");
  MakeDirectory(temp_.path() / "pages");
  MakeDirectory(temp_.path() / "logs");
}

// Members go in reverse order of declaration: the process first, then the X session, the server,
// and last the directory that holds their files.
ProgramTest::~ProgramTest() = default;

void ProgramTest::TearDown() {
  if (!HasFailure()) return;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = SafeFileName(std::string(info->test_suite_name()) + "." + info->name());
  // Null when the test never started a display or has stopped it; then there is no screen to save.
  if (x_) {
    fs::path shot = fs::path(LUMENPANE_TEST_OUTPUT_DIR) / (name + ".ppm");
    fs::create_directories(shot.parent_path());
    SavePpm(Capture(*x_, ScreenArea()), shot.string());
    std::cout << "Screen at the end of the test: " << shot.string() << "\n";
  }
  if (process_) {
    std::cout << "The program's standard error:\n" << process_->Stderr() << "\n";
  }
}

void ProgramTest::StartDisplay(int width, int height) {
  server_ = std::make_unique<XvfbServer>(width, height, temp_.path() / "logs/xvfb.log");
  x_ = std::make_unique<XSession>(server_->display_name());
}

void ProgramTest::StopDisplay() {
  // The session is a client of the server, so it goes first.
  x_.reset();
  server_.reset();
}

Rect ProgramTest::HelpBox() const {
  return HelpBoxArea(server_->width(), server_->height());
}

std::string ProgramTest::WritePage(const std::string& html) {
  fs::path page = temp_.path() / "pages/page.html";
  // There is one page file, so a second call replaces the page that the first one wrote.
  WriteFile(page, html);
  return "file://" + page.string();
}

void ProgramTest::UsePage(const std::string& html) {
  WriteFile(url_file(), WritePage(html) + "\r\n");
}

fs::path ProgramTest::CopyIntoTestFolder(const fs::path& file) {
  const fs::path copy = MakeDirectory(temp_.path() / "bin") / file.filename();
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  return copy;
}

void ProgramTest::GiveFilesTo(uid_t uid, gid_t gid) {
  // The copy comes before the walk below, so it changes owner with the rest, and Launch starts it
  // from now on.
  program_binary_ = CopyIntoTestFolder(program_binary_);
  // The recursive iterator doesn't visit the folder it starts from, so that one is handed over
  // here. lchown changes a symbolic link itself, not the file it points to.
  if (::lchown(temp_.path().c_str(), uid, gid) != 0) throw std::runtime_error("lchown");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp_.path()))
    if (::lchown(entry.path().c_str(), uid, gid) != 0) throw std::runtime_error("lchown");
}

void ProgramTest::RunAsNobodyUnderRoot(LaunchOptions& options) {
  constexpr uid_t kNobody = 65534;
  // Another user can't change ids and has no need to: the options stay as they are.
  if (::geteuid() != 0) return;
  GiveFilesTo(kNobody, kNobody);
  options.pre_exec = [] {
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    // _exit ends the child without running the exit handlers it inherited from the test.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(126);
  };
}

ChildProcess& ProgramTest::Launch(LaunchOptions options) {
  const fs::path home = home_dir();
  const char* path = std::getenv("PATH");
  std::map<std::string, std::string> environment = {
      {"PATH", path != nullptr ? path : "/usr/bin:/bin"},
      {"LC_ALL", "C"},
      {"NO_AT_BRIDGE", "1"},
      {"GDK_BACKEND", "x11"},
      {"HOME", home.string()},
      {"XDG_CACHE_HOME", (home / ".cache").string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_DATA_HOME", (home / ".local/share").string()},
      {"XDG_RUNTIME_DIR", runtime_dir().string()},
      // No session bus: none is needed, and none may be started for the test.
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp_.path() / "runtime/no-bus").string()},
  };
  // A sanitizer build reads its settings (such as suppressions) from these.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) environment[name] = value;
  // Without StartDisplay the program gets no DISPLAY, unless the options set one.
  if (server_) environment["DISPLAY"] = server_->display_name();
  // Applied last, so a test can replace or remove any variable set above, DISPLAY included.
  for (const auto& [name, value] : options.environment) {
    if (value) {
      environment[name] = *value;
    } else {
      environment.erase(name);
    }
  }
  ProcessOptions process;
  process.binary = options.binary.empty() ? program_binary_ : options.binary;
  process.arguments = std::move(options.arguments);
  process.working_directory = work_dir_;
  process.environment = std::move(environment);
  process.stdout_file = temp_.path() / "logs/stdout.txt";
  process.stderr_file = temp_.path() / "logs/stderr.txt";
  process.pre_exec = std::move(options.pre_exec);
  // The new process starts before the assignment destroys an earlier one, and both would use the
  // same log files; hence one launch per test.
  process_ = std::make_unique<ChildProcess>(std::move(process));
  return *process_;
}

ChildProcess& ProgramTest::Launch(std::vector<std::string> arguments) {
  LaunchOptions options;
  options.arguments = std::move(arguments);
  return Launch(std::move(options));
}

std::vector<WindowInfo> ProgramTest::Windows() {
  return x_->ProgramWindows(process_->pid(), kAppId);
}

std::optional<WindowInfo> ProgramTest::WaitForMainWindow(milliseconds timeout) {
  std::optional<WindowInfo> found;
  WaitUntil(
      [&] {
        for (const WindowInfo& window : Windows())
          if (!window.HasType(kDialogType)) found = window;
        // A program that has ended will show no window, so the wait stops early and returns
        // nullopt.
        return found.has_value() || !process_->Running();
      },
      timeout);
  return found;
}

std::optional<WindowInfo> ProgramTest::WaitForErrorBox(milliseconds timeout) {
  std::optional<WindowInfo> found;
  WaitUntil(
      [&] {
        for (const WindowInfo& window : Windows())
          if (window.HasType(kDialogType)) found = window;
        return found.has_value() || !process_->Running();
      },
      timeout);
  return found;
}

void ProgramTest::FocusMainWindow() {
  std::optional<WindowInfo> main = WaitForMainWindow();
  if (main) FocusWindow(*x_, main->id);
}

bool ProgramTest::WaitForColour(const std::vector<Point>& points, const Rgb& colour,
                                milliseconds timeout) {
  return WaitUntil(
      [&] {
        // One wrong pixel fails this round and the wait tries again; all points must match in the
        // same round.
        for (const Point& point : points)
          if (PixelAt(*x_, point.x, point.y) != colour) return false;
        return true;
      },
      timeout);
}

std::string ProgramTest::ColoursAt(const std::vector<Point>& points) {
  std::ostringstream text;
  for (const Point& point : points)
    text << "(" << point.x << "," << point.y << ")=" << PixelAt(*x_, point.x, point.y) << " ";
  return text.str();
}

std::vector<Point> ProgramTest::CornersAndCentre() const {
  const int w = server_->width(), h = server_->height();
  // Pixels count from 0: on 1920 by 1080 the last corner is (1919, 1079) and the centre (960,
  // 540).
  return {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}};
}

std::vector<std::string> ProgramTest::AllProgramMessages() {
  std::vector<std::string> messages;
  std::istringstream lines(process_->Stderr());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("lumenpane: ", 0) == 0) messages.push_back(line);
  return messages;
}

void ProgramTest::ExpectFailedStart(const std::string& reason) {
  std::optional<ExitStatus> status = process_->WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 1");
  // The exit can be seen before the last output has been read, so the text is taken only after the
  // output has ended.
  ASSERT_TRUE(WaitUntil([&] { return process_->OutputEnded(); }, seconds(5)));
  const std::string text = process_->Stderr();
  // The first line break must be the last character. Empty text passes here, as both sides are
  // then the largest size_t, but fails the next check.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "not one line:\n" << text;
  EXPECT_EQ(text.rfind("lumenpane: Exception EOSError in module ", 0), 0u) << text;
  const std::string ending = " " + reason + ".\n";
  // Stops the test here if the text is shorter, as the subtraction below would wrap round.
  ASSERT_GE(text.size(), ending.size()) << text;
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
}

std::vector<std::string> ProgramTest::ProgramMessages() {
  std::vector<std::string> messages = AllProgramMessages();
  std::erase_if(messages, [](const std::string& line) {
    // The sandbox notice goes on with a reason, so its beginning is compared; the root notice must
    // match whole.
    return line.rfind(kNoSandboxNotice, 0) == 0 || line == kRootNotice;
  });
  return messages;
}

}  // namespace lumenpane::test
