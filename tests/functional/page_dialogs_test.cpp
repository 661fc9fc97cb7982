// No engine dialog ever covers the page: script dialogs are answered at
// once (and said on standard error), printing does nothing, a file chooser
// is cancelled and the engine's context menu is not shown. The page goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_server.h"
#include "pages.h"
#include "program_test.h"
#include "script_page.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kBefore{200, 60, 40};
constexpr Rgb kGood{40, 160, 220};
constexpr Rgb kBad{250, 250, 0};

// Every window mapped on the screen, the program's or not, popups included:
// the screen has no window manager, so these are the root's children.
int ViewableWindowCount(XSession& session) {
  Window root, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(session.display(), session.root(), &root, &parent, &children, &count) == 0)
    return -1;
  int viewable = 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(session.display(), children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable)
      ++viewable;
  }
  if (children != nullptr) XFree(children);
  return viewable;
}

class PageDialogsTest : public ProgramTest {
 protected:
  // Serves `html` as the start page and waits until the program shows a
  // colour other than none.
  void Start(const std::string& html) {
    http_.Serve("/", HttpResponse::Html(html));
    StartDisplay(1280, 720);
    WriteFile(url_file(), http_.Url("/") + "\r\n");
    Launch({"x"});
    ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  }

  // The page turned kGood, stays the program's one window, and the program
  // said `notices`, in order, and nothing else.
  void ExpectGoneOn(const std::vector<std::string>& notices) {
    EXPECT_TRUE(WaitForColour(CornersAndCentre(), kGood))
        << "the page did not go on as expected: " << ColoursAt(CornersAndCentre());
    EXPECT_TRUE(
        WaitUntil([&] { return ProgramMessages().size() >= notices.size(); }, kStartDeadline));
    // Time for a window that should not come.
    EXPECT_FALSE(WaitUntil([&] { return ViewableWindowCount(x()) != 1; }, milliseconds(700)))
        << "a second window appeared";
    EXPECT_EQ(ProgramMessages(), notices) << program().Stderr();
    EXPECT_TRUE(program().Running());
  }

  HttpServer http_;
};

struct DialogCase {
  const char* name;
  std::string script;
  std::vector<std::string> notices;
};

void PrintTo(const DialogCase& row, std::ostream* out) {
  *out << row.name;
}

const DialogCase kDialogCases[] = {
    {"Alert",
     "alert('Hello there'); paint(GOOD);",
     {"lumenpane: The page's alert was answered with OK: Hello there"}},
    {"AlertsInALoop",
     "for (let i = 1; i <= 3; ++i) alert('Round ' + i); paint(GOOD);",
     {"lumenpane: The page's alert was answered with OK: Round 1",
      "lumenpane: The page's alert was answered with OK: Round 2",
      "lumenpane: The page's alert was answered with OK: Round 3"}},
    {"AlertOfTwoLines",
     "alert('first\\nsecond'); paint(GOOD);",
     {"lumenpane: The page's alert was answered with OK: first second"}},
    {"ConfirmIsFalse",
     "paint(confirm('Go on?') === false ? GOOD : BAD);",
     {"lumenpane: The page's question was answered with Cancel: Go on?"}},
    {"PromptIsNull",
     "paint(prompt('Your name?', 'nobody') === null ? GOOD : BAD);",
     {"lumenpane: The page's prompt was answered with nothing: Your name?"}},
    {"PrintDoesNothing",
     "window.print(); paint(GOOD);",
     {"lumenpane: The page asked to print; nothing was printed"}},
    {"NoNewWindow", "paint(window.open('/elsewhere', '_blank') === null ? GOOD : BAD);", {}},
    {"LocationIsDenied",
     "navigator.geolocation.getCurrentPosition(() => paint(BAD),\n"
     "                                         (error) => paint(error.code === 1 ? GOOD : BAD));",
     {}},
    {"NotificationsAreDenied",
     "Notification.requestPermission().then((answer) => paint(answer === 'denied' ? GOOD : BAD));",
     {}},
};

class ScriptDialogTest : public PageDialogsTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(ScriptDialogTest, IsAnsweredWithoutAWindowAndThePageGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Start(ScriptPage(kBefore, kGood, kBad, GetParam().script)));
  ExpectGoneOn(GetParam().notices);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ScriptDialogTest, testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A page that asks to be kept when it is left is left all the same. The
// engine asks only after the user has touched the page: a click.
TEST_F(PageDialogsTest, PageThatAsksToBeKeptIsLeft) {
  http_.Serve("/next", HttpResponse::Html(SolidPage(kGood)));
  ASSERT_NO_FATAL_FAILURE(Start(ScriptPage(kBefore, kGood, kBad,
                                           "window.addEventListener('beforeunload', (event) => {\n"
                                           "  event.preventDefault();\n"
                                           "  event.returnValue = 'Stay!';\n"
                                           "});\n"
                                           "window.addEventListener('click', () => {\n"
                                           "  location.href = '/next';\n"
                                           "});\n")));
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kBefore)) << ColoursAt(CornersAndCentre());
  MovePointer(x(), 640, 360);
  Click(x());
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kGood))
      << "the page was kept: " << ColoursAt(CornersAndCentre());
  EXPECT_EQ(http_.RequestCount("/next"), 1);
  ASSERT_EQ(ProgramMessages().size(), 1u) << program().Stderr();
  EXPECT_EQ(ProgramMessages()[0].rfind("lumenpane: The page asked to be kept and was left: ", 0),
            0u)
      << ProgramMessages()[0];
  EXPECT_EQ(ViewableWindowCount(x()), 1);
}

// A click on a file input asks for a file: none is given, no chooser shows.
TEST_F(PageDialogsTest, FileInputGetsNoFile) {
  ASSERT_NO_FATAL_FAILURE(Start(ScriptPage(
      kBefore, kGood, kBad,
      "const input = document.getElementById('file');\n"
      "input.addEventListener('click', () => setTimeout(() => paint(GOOD), 300));\n"
      "input.addEventListener('change', () => paint(BAD));\n",
      "<input id=\"file\" type=\"file\" style=\"position: fixed; left: 540px; top: 310px; "
      "width: 200px; height: 100px; opacity: 0\">")));
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kBefore)) << ColoursAt(CornersAndCentre());
  MovePointer(x(), 640, 360);
  Click(x());
  // Off the input at once, before the engine's tooltip for it ("No file
  // chosen") comes up: that one is not a dialog.
  MovePointer(x(), 20, 20);
  ExpectGoneOn({"lumenpane: The page asked for a file; none was given"});
}

// The page may still take the whole screen for an element of its own.
TEST_F(PageDialogsTest, FullScreenRequestIsGranted) {
  ASSERT_NO_FATAL_FAILURE(Start(
      ScriptPage(kBefore, kGood, kBad,
                 "document.addEventListener('fullscreenchange', () => {\n"
                 "  if (document.fullscreenElement === document.documentElement) paint(GOOD);\n"
                 "});\n"
                 "window.addEventListener('click', () => {\n"
                 "  document.documentElement.requestFullscreen().catch(() => paint(BAD));\n"
                 "});\n")));
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kBefore)) << ColoursAt(CornersAndCentre());
  MovePointer(x(), 640, 360);
  Click(x());
  ExpectGoneOn({});
}

// The page's own contextmenu handler runs; the engine's menu does not show.
TEST_F(PageDialogsTest, RightClickShowsNoMenu) {
  ASSERT_NO_FATAL_FAILURE(Start(ColourOnEventPage(kBefore, "contextmenu", kGood)));
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kBefore)) << ColoursAt(CornersAndCentre());
  MovePointer(x(), 640, 360);
  Click(x(), 3);
  ExpectGoneOn({});
}

}  // namespace
}  // namespace lumenpane::test
