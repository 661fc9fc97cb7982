// What the renewal's tests share: pages whose web process grows (or grows to
// a size and stays), that may show a splash colour after their load or count
// the pointer's events, and the program's renewal lines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "pages.h"
#include "program_test.h"
#include "temp_dir.h"

namespace lumenpane::test {

inline constexpr Rgb kPageColour{40, 160, 90};
inline constexpr Rgb kSplashColour{200, 60, 160};
inline constexpr const char* kPagePath = "/growing";
inline constexpr const char* kPointerPath = "/pointer";
inline constexpr milliseconds kSampleEvery{100};

struct GrowingPageOptions {
  // The page's colour comes this long after its load; until then it shows
  // the splash colour (or white, without a splash).
  milliseconds colour_after{2000};
  bool splash = false;
  // Above 0: the page grows by about this many 2 MB blocks and then stays.
  int blocks = 0;
  // Each mouseover and mousemove is told to kPointerPath with the page's
  // own random name and where the pointer was.
  bool count_pointer = false;
};

// About 20 MB a second, every 100 ms, for ever or up to `blocks`.
inline std::string GrowingScript(int blocks) {
  return R"(<script>
var kept = [], most = )" +
         std::to_string(blocks > 0 ? blocks : -1) + R"(;
var grow = setInterval(function () {
  for (var n = 0; n < (most > 0 ? 20 : 1); n++) {
    if (most > 0 && kept.length >= most) { clearInterval(grow); return; }
    var block = new Array(250000);
    for (var i = 0; i < block.length; i++) block[i] = i * 1.5;
    kept.push(block);
  }
  if (most > 0) return;
  var box = document.createElement("div");
  box.style.display = "none";
  for (var j = 0; j < 200; j++) box.appendChild(document.createElement("span"));
  document.body.appendChild(box);
}, 100);
</script>)";
}

inline std::string GrowingPage(const GrowingPageOptions& options) {
  auto css = [](const Rgb& c) {
    return "'rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
           ")'";
  };
  std::string page = SolidPage(options.splash ? kSplashColour : Rgb{255, 255, 255});
  std::string scripts = GrowingScript(options.blocks) +
                        "<script>function paint(c) {"
                        " document.documentElement.style.background = c;"
                        " document.body.style.background = c; }\n"
                        "window.addEventListener('load', function () { setTimeout(function () {"
                        " paint(" +
                        css(kPageColour) + "); }, " + std::to_string(options.colour_after.count()) +
                        "); });</script>";
  if (options.count_pointer)
    scripts += std::string("<script>var me = Math.random().toString(36).slice(2);\n") +
               "function tell(kind, e) { fetch('" + kPointerPath +
               "?page=' + me + '&kind=' + kind + '&x=' + (e ? e.screenX : -1) + '&y=' +"
               " (e ? e.screenY : -1), {cache: 'no-store'}); }\n"
               "document.addEventListener('mouseover', function (e) { tell('over', e); }, true);\n"
               "document.addEventListener('mousemove', function (e) { tell('move', e); }, true);\n"
               "window.addEventListener('load', function () { tell('load', null); });</script>";
  page.insert(page.find("</body>"), scripts);
  return page;
}

class RenewalTest : public ProgramTest {
 protected:
  void SetUp() override { StartDisplay(1280, 720); }

  void ServePage(const GrowingPageOptions& options) {
    server_.Serve(kPagePath, HttpResponse::Html(GrowingPage(options)));
    server_.Serve(kPointerPath, HttpResponse::Html(""));
    WriteFile(url_file(), server_.Url(kPagePath) + "\r\n");
  }

  // The program's lines that match `pattern`.
  std::vector<std::string> LinesLike(const std::string& pattern) {
    const std::regex line(pattern);
    std::vector<std::string> lines;
    for (const std::string& message : ProgramMessages())
      if (std::regex_match(message, line)) lines.push_back(message);
    return lines;
  }
  std::vector<std::string> RenewalLines() {
    return LinesLike("lumenpane: The page's process used [0-9]+ MB; it was renewed out of sight");
  }

  HttpServer server_;
};

}  // namespace lumenpane::test
