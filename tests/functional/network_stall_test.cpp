// The engine's network process stops (SIGSTOP) while a page is shown: every
// request of the page would stall until the engine gave up on it. The
// program notices it as it notices a web process that stopped answering,
// ends it, says so in one line and loads the page again, with no other line.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "http_server.h"
#include "pages.h"
#include "process_tree.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{30, 110, 160};
constexpr const char* kPath = "/wall";

class NetworkStallTest : public ProgramTest {
 protected:
  HttpServer server_;
};

TEST_F(NetworkStallTest, AStoppedNetworkProcessIsEndedWithOneLineAndThePageLoadsAgain) {
  StartDisplay(800, 600);
  server_.Serve(kPath, HttpResponse::Html(SolidPage(kPageColour)));
  WriteFile(url_file(), server_.Url(kPath) + "?token=abc123secret\r\n");
  LaunchOptions options;
  options.arguments = {"x"};
  // Asked every second, ended after 10 s without an answer (not scaled lower).
  options.environment["LUMENPANE_TEST_RECOVERY_TIME_SCALE"] = "0.1";
  Launch(std::move(options));
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  const std::vector<ProcessRef> network =
      RunningDescendantsNamed(program().pid(), kNetworkProcessName);
  ASSERT_EQ(network.size(), 1u) << "not one network process below the program";
  const int requests = server_.RequestCount(kPath);

  ASSERT_EQ(::kill(network.front().pid, SIGSTOP), 0);
  ASSERT_TRUE(WaitUntil([&] { return !ProgramMessages().empty(); }, kStartDeadline))
      << "no line about the stopped network process\n"
      << program().Stderr();
  EXPECT_EQ(ProgramMessages().front(),
            "lumenpane: the page's network process did not answer for 10 s and was ended; "
            "loading " +
                server_.Url(kPath) + "?token=\xE2\x80\xA6 again now");
  EXPECT_TRUE(WaitUntil([&] { return !StillRuns(network.front()); }, kExitDeadline))
      << "the stopped network process still runs";
  // The page is loaded again, through a new network process.
  EXPECT_TRUE(WaitUntil([&] { return server_.RequestCount(kPath) > requests; }, kStartDeadline));
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  EXPECT_EQ(RunningDescendantsNamed(program().pid(), kNetworkProcessName).size(), 1u);
  EXPECT_TRUE(program().Running());
  // The engine noticing the ended process under the new load is no failure
  // of the page: the one line has said what happens.
  EXPECT_EQ(ProgramMessages().size(), 1u) << ::testing::PrintToString(ProgramMessages());
}

}  // namespace
}  // namespace lumenpane::test
