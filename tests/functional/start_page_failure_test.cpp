// A start page that can't be had: the error box, its line on standard
// error, and the program going on with its window at its design size.
#include <X11/keysym.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr rlim_t kFileSizeLimit = 10;
// The window's size in its design, for the design font's measured text height.
constexpr Rect kDesignWindow{0, 0, 663, 435};

enum class FileSetup { kDirectory, kUnreadable, kEmpty, kWriteCut, kEmptyFirstLine };

struct FailureCase {
  const char* name;
  FileSetup setup;
  // The box's text; "{path}" stands for url.txt's full path.
  std::string message;
  KeySym dismiss_key;
};

std::string DefaultFileText() {
  return "http://" + kHomeHost + "/en\r\n";
}

class StartPageFailureTest : public ProgramTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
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
          struct rlimit limit {
            kFileSizeLimit, kFileSizeLimit
          };
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
          ::signal(SIGXFSZ, SIG_DFL);
        };
        break;
      case FileSetup::kEmptyFirstLine:
        WriteFile(url_file(), "\r\nhttp://x\r\n");
        break;
    }
    return options;
  }

  // What url.txt holds after the failure: what the case made, or for a cut
  // write the part that fit. Nullopt: it is still a directory.
  std::optional<std::string> FileAfter(FileSetup setup) const {
    switch (setup) {
      case FileSetup::kDirectory:
        return std::nullopt;
      case FileSetup::kUnreadable:
        return "http://localhost/\r\n";
      case FileSetup::kEmpty:
        return "";
      case FileSetup::kWriteCut:
        return DefaultFileText().substr(0, kFileSizeLimit);
      case FileSetup::kEmptyFirstLine:
        return "\r\nhttp://x\r\n";
    }
    return std::nullopt;
  }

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
  EXPECT_TRUE(WaitUntil([&] { return !ProgramMessages().empty(); }, seconds(5)));
  EXPECT_EQ(ProgramMessages(), std::vector<std::string>{ExpectedLine()}) << "standard error:\n"
                                                                         << program().Stderr();

  if (std::optional<std::string> text = FileAfter(GetParam().setup)) {
    fs::permissions(url_file(), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadFile(url_file()), *text);
  } else {
    EXPECT_TRUE(fs::is_directory(url_file()));
  }

  FocusWindow(x(), box->id);
  TapKey(x(), GetParam().dismiss_key);
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no main window after the box; the program "
                      << (program().Running() ? "runs" : "ended");
  EXPECT_FALSE(WaitForErrorBox(milliseconds(0))) << "the error box is still there";
  EXPECT_EQ(ToString(window->geometry), ToString(kDesignWindow));
  EXPECT_EQ(window->wm_name, kWindowTitle);

  EXPECT_FALSE(WaitUntil([&] { return !program().Running(); }, seconds(1)))
      << "the program ended by itself: " << program().WaitForExit(milliseconds(0))->ToString();
  SendDeleteWindow(x(), window->id);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program did not end when its window was closed";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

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
                    XK_Escape}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenpane::test
