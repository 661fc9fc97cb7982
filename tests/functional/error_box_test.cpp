// The error boxes: the one a failed start-up handler shows ("Lumenpane") and
// the one for a failure of the start-up itself ("Application Error"). Each
// carries the theme's error icon and shows in the middle of the display,
// where no window manager places it. The system's close signals while the
// start-up handler's box is up end the program cleanly, without its window.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_test.h"
#include "x_screen.h"
// After the test headers: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

enum class BoxKind {
  kHandlerFailure,  // FormCreate fails: url.txt is a folder
  kStartupFailure,  // the start-up fails: the saver window's id is no number
};

struct BoxCase {
  const char* name;
  BoxKind kind;
  int screen_width, screen_height;
  const char* title;
};

// The error icon is a red disc: clearly red pixels, of which the rest of the
// box has none.
bool IsIconRed(const Rgb& colour) {
  return colour.r >= 150 && colour.g <= 90 && colour.b <= 90;
}

int RedPixels(const Screenshot& shot) {
  int red = 0;
  for (int y = 0; y < shot.area().height; ++y)
    for (int x = 0; x < shot.area().width; ++x)
      if (IsIconRed(shot.At(x, y))) ++red;
  return red;
}

class ErrorBoxTest : public ProgramTest {
 protected:
  void LaunchFailing(BoxKind kind) {
    LaunchOptions options;
    switch (kind) {
      case BoxKind::kHandlerFailure:
        fs::create_directory(url_file());
        break;
      case BoxKind::kStartupFailure:
        options.environment["XSCREENSAVER_WINDOW"] = "window";
        break;
    }
    Launch(std::move(options));
  }

  // The icon is drawn once the box has painted.
  void ExpectTheErrorIconIn(const Rect& place) {
    int red = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          red = RedPixels(Capture(x(), place));
          return red >= 1000;
        },
        seconds(10)))
        << "the box shows " << red << " red pixels, not the error icon";
  }
};

class ErrorBoxLookTest : public ErrorBoxTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ErrorBoxLookTest, ShowsTheErrorIconInTheMiddleOfTheDisplay) {
  const BoxCase& c = GetParam();
  StartDisplay(c.screen_width, c.screen_height);
  LaunchFailing(c.kind);
  std::optional<WindowInfo> box = WaitForErrorBox();
  ASSERT_TRUE(box) << "no error box; standard error:\n" << program().Stderr();
  EXPECT_EQ(box->wm_name, c.title);

  // Its middle is the display's, give or take a pixel of rounding.
  const Rect& place = box->geometry;
  EXPECT_NEAR(place.x + place.width / 2, c.screen_width / 2, 1) << ToString(place);
  EXPECT_NEAR(place.y + place.height / 2, c.screen_height / 2, 1) << ToString(place);

  ExpectTheErrorIconIn(place);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ErrorBoxLookTest,
    ::testing::Values(
        BoxCase{"HandlerFailure", BoxKind::kHandlerFailure, 1920, 1080, "Lumenpane"},
        BoxCase{"HandlerFailureSmallScreen", BoxKind::kHandlerFailure, 1024, 768, "Lumenpane"},
        BoxCase{"StartupFailure", BoxKind::kStartupFailure, 1920, 1080, "Application Error"},
        BoxCase{"StartupFailureSmallScreen", BoxKind::kStartupFailure, 1280, 1024,
                "Application Error"}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// An icon theme that has only a grey symbolic error icon, as Adwaita 48 has
// without AdwaitaLegacy: the box draws it in red.
TEST_F(ErrorBoxTest, DrawsAThemesSymbolicOnlyErrorIconInRed) {
  const fs::path theme = home_dir() / ".local/share/icons/Adwaita";
  fs::create_directories(theme / "symbolic/status");
  WriteFile(theme / "index.theme",
            "[Icon Theme]\nName=Adwaita\nInherits=hicolor\nDirectories=symbolic/status\n\n"
            "[symbolic/status]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  WriteFile(theme / "symbolic/status/dialog-error-symbolic.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
            "<circle cx=\"8\" cy=\"8\" r=\"8\" fill=\"#2e3436\"/></svg>\n");
  StartDisplay(1024, 768);
  LaunchFailing(BoxKind::kHandlerFailure);
  std::optional<WindowInfo> box = WaitForErrorBox();
  ASSERT_TRUE(box) << "no error box; standard error:\n" << program().Stderr();
  ExpectTheErrorIconIn(box->geometry);
}

// Every top-level window that the X server maps while it is being watched,
// but for override-redirect ones, described when seen (one that has gone by
// then stays undescribed).
class MapWatch {
 public:
  explicit MapWatch(const std::string& display_name) : session_(display_name) {
    XSelectInput(session_.display(), session_.root(), SubstructureNotifyMask);
    XSync(session_.display(), False);
  }

  void Poll() {
    while (XPending(session_.display()) > 0) {
      XEvent event;
      XNextEvent(session_.display(), &event);
      // Menus, tooltips and the toolkit's own helper windows.
      if (event.type != MapNotify || event.xmap.override_redirect) continue;
      std::optional<WindowInfo> info = session_.Describe(event.xmap.window);
      if (!info) {
        info.emplace();
        info->id = event.xmap.window;
      }
      mapped_.push_back(*info);
    }
  }
  const std::vector<WindowInfo>& mapped() const { return mapped_; }

 private:
  XSession session_;
  std::vector<WindowInfo> mapped_;
};

struct SignalCase {
  const char* name;
  int signal_number;
};

class ErrorBoxSignalTest : public ErrorBoxTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ErrorBoxSignalTest, DuringTheStartUpBoxEndsTheProgramWithoutItsWindow) {
  StartDisplay(1920, 1080);
  MapWatch watch(server().display_name());
  LaunchFailing(BoxKind::kHandlerFailure);
  std::optional<WindowInfo> box = WaitForErrorBox();
  ASSERT_TRUE(box) << "no error box; standard error:\n" << program().Stderr();

  program().Signal(GetParam().signal_number);
  std::optional<ExitStatus> status;
  WaitUntil(
      [&] {
        watch.Poll();
        status = program().WaitForExit(milliseconds(0));
        return status.has_value();
      },
      kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs; its windows: "
                      << ::testing::PrintToString(Windows().size());
  EXPECT_EQ(status->ToString(), "exit code 0");
  watch.Poll();

  std::vector<std::string> others;
  for (const WindowInfo& window : watch.mapped()) {
    if (window.id == box->id) continue;
    others.push_back(window.wm_name.empty() ? "window " + std::to_string(window.id)
                                            : window.wm_name);
  }
  EXPECT_TRUE(others.empty()) << "mapped besides the box: " << ::testing::PrintToString(others);
}

INSTANTIATE_TEST_SUITE_P(Signals, ErrorBoxSignalTest,
                         ::testing::Values(SignalCase{"Sigterm", SIGTERM},
                                           SignalCase{"Sigint", SIGINT},
                                           SignalCase{"Sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
