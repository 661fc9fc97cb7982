// A start page that can't be had: the error box, its line on standard
// error, and the program going on with its window at its design size.
#include <X11/keysym.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

// The unprivileged user and group ID that the unreadable case switches to when the test runs as
// root.
constexpr uid_t kNobody = 65534;
// In bytes, and shorter than any address line the program could usefully write, so a write to a
// new url.txt is cut off partway.
constexpr rlim_t kFileSizeLimit = 10;
// The window's size in its design, for the design font's measured text height.
constexpr Rect kDesignWindow{0, 0, 663, 435};

// What the program finds at url.txt when it starts. With kWriteCut it finds nothing there, and its
// own write of the file is what fails.
enum class FileSetup {
  kDirectory,
  kUnreadable,
  kEmpty,
  kWriteCut,
  kEmptyFirstLine,
  kFifo,
  kDanglingLink,
  kTooLong,
};

// One byte more than the longest address taken.
const std::string kTooLongLine = "http://x/" + std::string(2 * 1024 * 1024 - 8, 'a');

struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters and
  // digits.
  const char* name;
  FileSetup setup;
  // The box's text; "{path}" stands for url.txt's full path.
  std::string message;
  KeySym dismiss_key;
};

class StartPageFailureTest : public ProgramTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Only the display starts here: the program must not run until Prepare has set up its file.
  void SetUp() override { StartDisplay(1920, 1080); }

  // Makes the case's start-page file and says how the program is to run.
  LaunchOptions Prepare(FileSetup setup) {
    LaunchOptions options;
    switch (setup) {
      case FileSetup::kDirectory:
        fs::create_directory(url_file());
        break;
      case FileSetup::kUnreadable:
        // Root reads any file: the program runs as nobody then.
        if (::geteuid() == 0) {
          GiveFilesTo(kNobody, kNobody);
          options.pre_exec = [] {
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups. Any failure exits with 126, so the program never runs with rights that
            // would let it read the file.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
              ::_exit(126);
          };
        }
        WriteFile(url_file(), "http://localhost/\r\n");
        fs::permissions(url_file(), fs::perms::none);
        break;
      case FileSetup::kEmpty:
        WriteFile(url_file(), "");
        break;
      case FileSetup::kWriteCut:
        options.pre_exec = [] {
          struct rlimit limit{kFileSizeLimit, kFileSizeLimit};
          // Past the limit the kernel sends SIGXFSZ, which by default kills the process. An
          // ignored signal stays ignored across exec, so the default is put back: the program has
          // to deal with the signal itself to get as far as its error box.
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
          ::signal(SIGXFSZ, SIG_DFL);
        };
        break;
      case FileSetup::kEmptyFirstLine:
        // A usable address on the second line must not be taken in place of the empty first one.
        // An empty file, with no line at all, gives a different message.
        WriteFile(url_file(), "\r\nhttp://x\r\n");
        break;
      case FileSetup::kFifo:
        ::mkfifo(url_file().c_str(), 0644);
        break;
      case FileSetup::kDanglingLink:
        // The target is relative, so it resolves in the link's own folder, where ExpectFileAfter
        // checks that it was not created.
        fs::create_symlink("elsewhere.txt", url_file());
        break;
      case FileSetup::kTooLong:
        WriteFile(url_file(), kTooLongLine + "\r\n");
        break;
    }
    return options;
  }

  // url.txt after the failure: as the case made it. A cut write leaves none.
  void ExpectFileAfter(FileSetup setup) const {
    switch (setup) {
      case FileSetup::kDirectory:
        EXPECT_TRUE(fs::is_directory(url_file()));
        return;
      case FileSetup::kUnreadable:
        // Without root the test can't read a file with no permissions either, so it first gives
        // the owner read access back.
        fs::permissions(url_file(), fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(ReadFile(url_file()), "http://localhost/\r\n");
        return;
      case FileSetup::kEmpty:
        EXPECT_EQ(ReadFile(url_file()), "");
        return;
      case FileSetup::kWriteCut:
        // The whole folder is checked, so a partial file under another name fails too.
        EXPECT_TRUE(fs::is_empty(work_dir())) << "a cut write left a file behind";
        return;
      case FileSetup::kEmptyFirstLine:
        EXPECT_EQ(ReadFile(url_file()), "\r\nhttp://x\r\n");
        return;
      case FileSetup::kFifo:
        EXPECT_EQ(fs::status(url_file()).type(), fs::file_type::fifo);
        return;
      case FileSetup::kDanglingLink:
        EXPECT_EQ(fs::read_symlink(url_file()), "elsewhere.txt");
        EXPECT_FALSE(fs::exists(work_dir() / "elsewhere.txt")) << "the link was followed";
        return;
      case FileSetup::kTooLong:
        // A plain comparison keeps two long lines of over 2 MiB each out of the output when it
        // fails.
        EXPECT_TRUE(ReadFile(url_file()) == kTooLongLine + "\r\n");
        return;
    }
  }

  // Puts the real path in place of the 6 characters of "{path}"; a message without them, such as
  // "Stream write error.", only gets the prefix.
  std::string ExpectedLine() const {
    std::string text = GetParam().message;
    std::size_t at = text.find("{path}");
    if (at != std::string::npos) text.replace(at, 6, url_file().string());
    return "lumenpane: " + text;
  }
};

TEST_P(StartPageFailureTest, ShowsTheErrorBoxAndGoesOnInItsDesignWindow) {
  Launch(Prepare(GetParam().setup));

  std::optional<WindowInfo> box = WaitForErrorBox();
  ASSERT_TRUE(box) << "no error box; the program " << (program().Running() ? "runs" : "ended");
  EXPECT_EQ(box->wm_name, kWindowTitle);
  // The box and the line on standard error may arrive in either order, so the line gets up to five
  // seconds. The comparison after it also fails on any second message.
  EXPECT_TRUE(WaitUntil([&] { return !ProgramMessages().empty(); }, seconds(5)));
  EXPECT_EQ(ProgramMessages(), std::vector<std::string>{ExpectedLine()}) << "standard error:\n"
                                                                         << program().Stderr();

  // Checked while the box is still open, before a key lets the program go on.
  ExpectFileAfter(GetParam().setup);

  FocusWindow(x(), box->id);
  TapKey(x(), GetParam().dismiss_key);
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no main window after the box; the program "
                      << (program().Running() ? "runs" : "ended");
  EXPECT_FALSE(WaitForErrorBox(milliseconds(0))) << "the error box is still there";
  EXPECT_EQ(ToString(window->geometry), ToString(kDesignWindow));
  EXPECT_EQ(window->wm_name, kWindowTitle);

  // The exit status in the message is read only if this check fails, when the program has ended
  // and there is a status to read.
  EXPECT_FALSE(WaitUntil([&] { return !program().Running(); }, seconds(1)))
      << "the program ended by itself: " << program().WaitForExit(milliseconds(0))->ToString();
  SendDeleteWindow(x(), window->id);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program did not end when its window was closed";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

// Return, Escape and space each dismiss the box in some case, and after each of them, Escape
// included, the main window must still appear.
INSTANTIATE_TEST_SUITE_P(
    Failures, StartPageFailureTest,
    ::testing::Values(
        FailureCase{"IsADirectory", FileSetup::kDirectory,
                    "Cannot create file \"{path}\". Is a directory.", XK_Return},
        FailureCase{"Unreadable", FileSetup::kUnreadable,
                    "Cannot open file \"{path}\". Permission denied.", XK_Escape},
        FailureCase{"Empty", FileSetup::kEmpty, "List index out of bounds (0)", XK_space},
        FailureCase{"WriteCutShort", FileSetup::kWriteCut, "Stream write error.", XK_Return},
        FailureCase{"EmptyFirstLine", FileSetup::kEmptyFirstLine, "The address is empty.",
                    XK_Escape},
        FailureCase{"Fifo", FileSetup::kFifo, "Cannot open file \"{path}\". Not a regular file.",
                    XK_Return},
        FailureCase{"DanglingLink", FileSetup::kDanglingLink,
                    "Cannot create file \"{path}\". File exists.", XK_Escape},
        FailureCase{"TooLong", FileSetup::kTooLong, "The address is too long.", XK_space}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenpane::test
