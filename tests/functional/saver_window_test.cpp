// Inside a screen saver's window: a plain X window made by the test, named
// to the program by XSCREENSAVER_WINDOW as a screen saver names its own,
// stands for the display. The page fills exactly that window and follows
// its size; a window id that names no window is a start-up failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "help_box.h"
#include "http_server.h"
#include "pages.h"
#include "program_test.h"
#include "x_screen.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{200, 60, 120};
constexpr Rgb kSaverColour{0, 0, 0};
// A place and size unlike the screen's.
constexpr Rect kSaverArea{100, 80, 640, 400};
constexpr Rect kResizedArea{100, 80, 900, 700};

// How the saver writes the id: xscreensaver in hexadecimal, xsecurelock in
// decimal.
enum class IdForm { kHex, kDecimal };

std::string WriteId(Window id, IdForm form) {
  char text[32];
  std::snprintf(text, sizeof text, form == IdForm::kHex ? "0x%lx" : "%lu", id);
  return text;
}

// The page: its colour, with a mark in its bottom right corner that shows
// only when the page's own corner lies at the saver window's.
constexpr Rgb kCornerColour{250, 250, 20};
std::string SaverPage() {
  std::string page = SolidPage(kPageColour);
  page.insert(page.find("</body>"),
              "<div style=\"position: fixed; right: 0; bottom: 0; width: 4px; height: 4px; "
              "background: rgb(250, 250, 20)\"></div>");
  return page;
}

// Three corners of `area` just inside it and its centre, its bottom right
// corner, and points just outside its edges.
std::vector<Point> Inside(const Rect& area) {
  int right = area.x + area.width - 1, bottom = area.y + area.height - 1;
  return {{area.x, area.y},
          {right, area.y},
          {area.x, bottom},
          {area.x + area.width / 2, area.y + area.height / 2}};
}
Point BottomRight(const Rect& area) {
  return {area.x + area.width - 1, area.y + area.height - 1};
}
std::vector<Point> JustOutside(const Rect& area) {
  int right = area.x + area.width, bottom = area.y + area.height;
  return {{area.x - 1, area.y}, {area.x, area.y - 1}, {right, area.y}, {area.x, bottom}};
}

class SaverWindowTest : public ProgramTest {
 protected:
  void SetUp() override { StartDisplay(1280, 1024); }

  // A mapped black window at `area`, as a screen saver makes its own.
  Window MakeSaverWindow(const Rect& area) {
    Display* display = x().display();
    Window window = XCreateSimpleWindow(
        display, x().root(), area.x, area.y, static_cast<unsigned>(area.width),
        static_cast<unsigned>(area.height), 0, 0, BlackPixel(display, DefaultScreen(display)));
    XMapWindow(display, window);
    XSync(display, False);
    return window;
  }

  // `scale`: X pixels per toolkit pixel (GDK_SCALE).
  void LaunchInSaverWindow(const std::string& id, std::vector<std::string> arguments = {"-root"},
                           int scale = 1) {
    LaunchOptions options;
    options.arguments = std::move(arguments);
    if (scale != 1) options.environment["GDK_SCALE"] = std::to_string(scale);
    options.environment["XSCREENSAVER_WINDOW"] = id;
    Launch(std::move(options));
  }

  // Every point of `inside` shows the page and none of `outside` does.
  ::testing::AssertionResult PageFillsExactly(const Rect& area) {
    if (!WaitForColour(Inside(area), kPageColour))
      return ::testing::AssertionFailure()
             << "inside " << ToString(area) << ": " << ColoursAt(Inside(area));
    if (!WaitForColour({BottomRight(area)}, kCornerColour))
      return ::testing::AssertionFailure() << "the page's corner is not at " << ToString(area)
                                           << "'s: " << ColoursAt({BottomRight(area)});
    for (const Point& point : JustOutside(area))
      if (PixelAt(x(), point.x, point.y) == kPageColour)
        return ::testing::AssertionFailure()
               << "outside " << ToString(area) << ": " << ColoursAt(JustOutside(area));
    return ::testing::AssertionSuccess();
  }

  // The program's failures (ProgramMessages) and the toolkit's warnings in
  // the program's own process.
  std::string Complaints() {
    std::string complaints;
    for (const std::string& line : ProgramMessages()) complaints += line + "\n";
    std::istringstream lines(program().Stderr());
    for (std::string line; std::getline(lines, line);)
      if (line.find("(lumenpane:") != std::string::npos) complaints += line + "\n";
    return complaints;
  }
};

struct FillCase {
  const char* name;
  IdForm id_form;
  int scale;  // GDK_SCALE
};

class SaverWindowIdTest : public SaverWindowTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(SaverWindowIdTest, PageFillsTheSaverWindowAndFollowsItsSize) {
  UsePage(SaverPage());
  Window saver = MakeSaverWindow(kSaverArea);
  LaunchInSaverWindow(WriteId(saver, GetParam().id_form), {"-root"}, GetParam().scale);

  EXPECT_TRUE(PageFillsExactly(kSaverArea));
  EXPECT_TRUE(Windows().empty()) << "the program made a top-level window of its own";

  XResizeWindow(x().display(), saver, kResizedArea.width, kResizedArea.height);
  XSync(x().display(), False);
  EXPECT_TRUE(PageFillsExactly(kResizedArea));

  // The saver ends its hack with SIGTERM.
  program().Signal(SIGTERM);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
  ASSERT_TRUE(WaitUntil([&] { return program().OutputEnded(); }, seconds(5)));
  EXPECT_EQ(Complaints(), "") << "no failure, and no warning of the toolkit";
}

INSTANTIATE_TEST_SUITE_P(Cases, SaverWindowIdTest,
                         ::testing::Values(FillCase{"Hex", IdForm::kHex, 1},
                                           FillCase{"Decimal", IdForm::kDecimal, 1},
                                           FillCase{"HexAtDoubleScale", IdForm::kHex, 2}),
                         [](const ::testing::TestParamInfo<FillCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SaverWindowTest, EndsWhenTheSaverTakesItsWindowAway) {
  UsePage(SaverPage());
  Window saver = MakeSaverWindow(kSaverArea);
  LaunchInSaverWindow(WriteId(saver, IdForm::kHex));
  ASSERT_TRUE(PageFillsExactly(kSaverArea));

  XDestroyWindow(x().display(), saver);
  XSync(x().display(), False);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
  ASSERT_TRUE(WaitUntil([&] { return program().OutputEnded(); }, seconds(5)));
  EXPECT_EQ(Complaints(), "") << "no failure, and no warning of the toolkit";
}

// `area`'s place and size, moved by the saver window's corner.
Rect InSaverWindow(const Rect& area, const Rect& saver) {
  return {saver.x + area.x, saver.y + area.y, area.width, area.height};
}

TEST_F(SaverWindowTest, HelpBoxShowsInTheMiddleOfTheSaverWindowAfterAResize) {
  // The page's load ends only when its picture has failed: after the resize.
  HttpServer server;
  server.Serve("/picture", HttpResponse::Hang());
  std::string page = SaverPage();
  page.insert(page.find("</body>"), "<img src=\"" + server.Url("/picture") +
                                        "\" style=\"position: absolute; opacity: 0\">");
  // Text, in the page's colour, makes a page that is still loading count as
  // showing something: the engine paints it.
  page.insert(page.find("</body>"),
              "<p style=\"margin: 0; color: rgb(200, 60, 120)\">" + std::string(400, 'x') + "</p>");
  WriteFile(url_file(), WritePage(page) + "\r\n");
  Window saver = MakeSaverWindow(kSaverArea);
  LaunchInSaverWindow(WriteId(saver, IdForm::kHex), {});
  ASSERT_TRUE(PageFillsExactly(kSaverArea));

  XResizeWindow(x().display(), saver, kResizedArea.width, kResizedArea.height);
  XSync(x().display(), False);
  ASSERT_TRUE(PageFillsExactly(kResizedArea));
  server.Down();

  // Without an argument the help box shows once, in the middle of the
  // saver window as it is now.
  const Rect box =
      InSaverWindow(HelpBoxArea(kResizedArea.width, kResizedArea.height), kResizedArea);
  EXPECT_TRUE(WaitUntil([&] { return HelpBoxShown(x(), box); }, kStartDeadline))
      << "no help box at " << ToString(box);
}

TEST_F(SaverWindowTest, ErrorBoxShowsInTheMiddleOfTheSaverWindowAndEndsOnSigterm) {
  std::filesystem::create_directory(url_file());  // a start-page file that can't be read
  Window saver = MakeSaverWindow(kSaverArea);
  LaunchInSaverWindow(WriteId(saver, IdForm::kHex));

  // The box is a window inside the saver's, in its middle.
  std::optional<WindowInfo> box;
  WaitUntil(
      [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x().display(), saver, &root, &parent, &children, &count) == 0) return false;
        for (unsigned i = 0; i < count; ++i) {
          std::optional<WindowInfo> child = x().Describe(children[i]);
          if (child && child->viewable && child->HasType("_NET_WM_WINDOW_TYPE_DIALOG")) box = child;
        }
        if (children != nullptr) XFree(children);
        return box.has_value();
      },
      kStartDeadline);
  ASSERT_TRUE(box) << "no box in the saver window:\n" << program().Stderr();
  EXPECT_EQ(box->wm_name, kWindowTitle);
  const int centre_x = box->geometry.x + box->geometry.width / 2;
  const int centre_y = box->geometry.y + box->geometry.height / 2;
  EXPECT_NEAR(centre_x, kSaverArea.x + kSaverArea.width / 2, 1) << ToString(box->geometry);
  EXPECT_NEAR(centre_y, kSaverArea.y + kSaverArea.height / 2, 1) << ToString(box->geometry);

  // A change of size while the main window is not yet in the saver window.
  XResizeWindow(x().display(), saver, kResizedArea.width, kResizedArea.height);
  XSync(x().display(), False);
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_TRUE(program().Running()) << program().Stderr();

  // Nobody can answer it under a saver: SIGTERM still ends the program.
  program().Signal(SIGTERM);
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

struct BadIdCase {
  const char* name;
  // The variable's value; "{gone}" stands for the id of a window that no
  // longer exists.
  std::string value;
  // The failure's message, after "{value}" is replaced by the value.
  std::string message;
};

class SaverWindowBadIdTest : public SaverWindowTest,
                             public ::testing::WithParamInterface<BadIdCase> {};

TEST_P(SaverWindowBadIdTest, IsAStartUpFailureThatSaysWhy) {
  std::string value = GetParam().value;
  if (value == "{gone}") {
    Window gone = MakeSaverWindow(kSaverArea);
    XDestroyWindow(x().display(), gone);
    XSync(x().display(), False);
    value = WriteId(gone, IdForm::kHex);
  }
  std::string message = GetParam().message;
  message.replace(message.find("{value}"), 7, value);
  LaunchInSaverWindow(value);

  std::optional<WindowInfo> box = WaitForErrorBox();
  ASSERT_TRUE(box) << "no box appeared; standard error:\n" << program().Stderr();
  EXPECT_EQ(box->wm_name, "Application Error");
  // A saver ends its hack with SIGTERM, also while the box is up.
  program().Signal(SIGTERM);
  ExpectFailedStart(message);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, SaverWindowBadIdTest,
    ::testing::Values(BadIdCase{"NotANumber", "window",
                                "XSCREENSAVER_WINDOW is not a window id: \"{value}\""},
                      BadIdCase{"TrailingText", "0x400001 x",
                                "XSCREENSAVER_WINDOW is not a window id: \"{value}\""},
                      BadIdCase{"Zero", "0", "XSCREENSAVER_WINDOW is not a window id: \"{value}\""},
                      BadIdCase{"Gone", "{gone}",
                                "XSCREENSAVER_WINDOW names no window that exists: \"{value}\""}),
    [](const ::testing::TestParamInfo<BadIdCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenpane::test
