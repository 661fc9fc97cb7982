// A page that causes lines without end (a loop of dialogs) can't flood the
// log: the first few are written, then one a minute that counts the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_server.h"
#include "pages.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kBefore{200, 60, 40};
constexpr Rgb kDone{40, 160, 220};
constexpr const char* kCountNote = " more lines like this one were left out before it)";

// alert, confirm and prompt in turn for 20 s, then the page turns kDone and
// tells the server how many dialogs it opened.
std::string DialogLoopPage() {
  return "<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: " +
         CssColor(kBefore) +
         "; }</style></head><body><script>\n"
         "const end = Date.now() + 20000;\n"
         "let count = 0;\n"
         "function round() {\n"
         "  alert('alert ' + count++);\n"
         "  confirm('confirm ' + count++);\n"
         "  prompt('prompt ' + count++);\n"
         "  if (Date.now() < end) { setTimeout(round, 0); return; }\n"
         "  document.documentElement.style.background = '" +
         CssColor(kDone) +
         "';\n"
         "  document.body.style.background = '" +
         CssColor(kDone) +
         "';\n"
         "  fetch('/done?' + count);\n"
         "}\n"
         "setTimeout(round, 0);\n"
         "</script></body></html>\n";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class PageLineLimitTest : public ProgramTest {};

TEST_F(PageLineLimitTest, ADialogLoopWritesAHandfulOfLines) {
  HttpServer http;
  http.Serve("/", HttpResponse::Html(DialogLoopPage()));
  http.Serve("/done", HttpResponse::Html(""));
  StartDisplay(1280, 720);
  WriteFile(url_file(), http.Url("/") + "\r\n");
  Launch({"x"});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitUntil([&] { return http.RequestCount("/done") > 0; }, seconds(60)))
      << "the page's loop did not end";
  const std::string target = http.Requests("/done").front().target;
  const int dialogs = std::stoi(target.substr(target.find('?') + 1));
  ASSERT_GT(dialogs, 100) << "too few dialogs to tell";
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kDone)) << ColoursAt(CornersAndCentre());

  // The first five as they came; a minute after the fifth, the last of the
  // rest with their count.
  const std::vector<std::string> first = ProgramMessages();
  ASSERT_EQ(first.size(), 5u) << program().Stderr();
  EXPECT_EQ(first[0], "lumenpane: The page's alert was answered with OK: alert 0");
  EXPECT_EQ(first[1], "lumenpane: The page's question was answered with Cancel: confirm 1");
  EXPECT_EQ(first[2], "lumenpane: The page's prompt was answered with nothing: prompt 2");
  ASSERT_TRUE(WaitUntil([&] { return ProgramMessages().size() > 5; }, seconds(60)))
      << "no line counted the dialogs left out";
  const std::vector<std::string> all = ProgramMessages();
  ASSERT_EQ(all.size(), 6u) << program().Stderr();
  const std::string last_kind = dialogs % 3 == 1   ? "alert was answered with OK: alert "
                                : dialogs % 3 == 2 ? "question was answered with Cancel: confirm "
                                                   : "prompt was answered with nothing: prompt ";
  EXPECT_EQ(all[5], "lumenpane: The page's " + last_kind + std::to_string(dialogs - 1) + " (" +
                        std::to_string(dialogs - 6) + kCountNote);
  EXPECT_TRUE(Contains(all[5], kCountNote));
  EXPECT_TRUE(program().Running());
}

}  // namespace
}  // namespace lumenpane::test
