// What the recovery's functional tests share: the pages, the times at a
// tenth, and a program run whose lines about the page can be read and whose
// web processes can be killed.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "http_server.h"
#include "pages.h"
#include "process_tree.h"
#include "program_test.h"

namespace lumenpane::test {

inline constexpr Rgb kPageColour{40, 120, 200};
inline constexpr Rgb kLoopColour{200, 60, 60};
// The background of the screen the program shows while it waits.
inline constexpr Rgb kWaitingColour{21, 24, 28};
inline constexpr const char* kPath = "/page";
// The page is opened with a token, as many dashboards are: it must reach the
// server, and never be written or shown.
inline constexpr const char* kSecret = "abc123secret";
inline const std::string kQuery = std::string("?token=") + kSecret;
inline const std::string kShownQuery = "?token=\xE2\x80\xA6";
// Every recovery time at a tenth: steps of 100 ms, 500 ms, 3 s, 6 s, 30 s
// ...; 6 s up to settle; the server checked every second while the next try
// is more than 3 s away; but 10 s unanswered and 10 s without an answer or a
// byte (never less: a loaded machine's page processes may start slowly).
inline constexpr const char* kTimeScale = "0.1";
inline constexpr const char* kTimeScaleVariable = "LUMENPANE_TEST_RECOVERY_TIME_SCALE";
inline constexpr const char* kMemoryLimitVariable = "LUMENPANE_TEST_MEMORY_LIMIT_MB";

// A page of `colour` whose script starts an endless loop once it has painted.
inline std::string LoopingPage(const Rgb& colour) {
  std::string page = SolidPage(colour);
  page.insert(page.find("</body>"),
              "<script>setTimeout(function () { for (;;) {} }, 300);</script>");
  return page;
}

// `line` with "{url}" replaced by `url`.
inline std::string Filled(std::string line, const std::string& url) {
  for (std::size_t at = line.find("{url}"); at != std::string::npos; at = line.find("{url}"))
    line.replace(at, 5, url);
  return line;
}

class RecoveryTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartDisplay(1280, 720);
    WriteFile(url_file(), server_.Url(kPath) + kQuery + "\r\n");
  }

  // Starts the program with the times at a tenth, and `environment` too.
  void LaunchScaled(std::vector<std::string> arguments,
                    std::vector<std::pair<std::string, std::string>> environment = {}) {
    LaunchOptions options;
    options.arguments = std::move(arguments);
    options.environment[kTimeScaleVariable] = kTimeScale;
    for (auto& [name, value] : environment) options.environment[name] = value;
    Launch(std::move(options));
  }

  // The waiting screen has text in its middle.
  std::vector<Point> Corners() const {
    std::vector<Point> corners = CornersAndCentre();
    corners.pop_back();
    return corners;
  }

  // The lines on standard error that are about the page.
  std::vector<std::string> PageLines() {
    std::vector<std::string> lines;
    for (const std::string& line : ProgramMessages())
      if (line.find(server_.Url(kPath)) != std::string::npos) lines.push_back(line);
    return lines;
  }

  bool WaitForLines(std::size_t count, milliseconds timeout = kStartDeadline) {
    return WaitUntil([&] { return PageLines().size() >= count; }, timeout);
  }

  // Kills the program's web processes as a crash would; returns how many.
  std::size_t KillWebProcesses() {
    const std::vector<ProcessRef> web = RunningDescendantsNamed(program().pid(), kWebProcessName);
    for (const ProcessRef& process : web) ::kill(process.pid, SIGKILL);
    return web.size();
  }

  HttpServer server_;
};

}  // namespace lumenpane::test
