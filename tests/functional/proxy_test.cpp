// The page through a proxy named in the environment, as the README's recipe
// sets it: http_proxy and HTTP_PROXY for http, https_proxy for https (the
// tunnel is asked for with CONNECT), and no_proxy for the hosts reached
// directly. The test's server plays the proxy: it answers a request for a
// whole address ("GET http://board.example/ HTTP/1.1") as any other, and a
// name under .example resolves nowhere, so the page shows only by the proxy.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http_server.h"
#include "pages.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kBoard{30, 140, 90};
constexpr Rgb kLocal{200, 120, 20};
const std::string kBoardAddress = "http://board.example/wall";

class ProxyTest : public ProgramTest {
 protected:
  void StartAt(const std::string& address,
               std::map<std::string, std::optional<std::string>> environment) {
    StartDisplay(1280, 720);
    WriteFile(url_file(), address + "\r\n");
    LaunchOptions options;
    options.arguments = {"x"};
    options.environment = std::move(environment);
    Launch(std::move(options));
    ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  }

  std::string ProxyAddress() const { return "http://127.0.0.1:" + std::to_string(proxy_.port()); }

  HttpServer proxy_;
};

struct ProxyCase {
  const char* name;
  const char* variable;
};

class HttpProxyTest : public ProxyTest, public ::testing::WithParamInterface<ProxyCase> {};

// The page's request goes to the proxy, whole address and all, and the page
// it answers shows.
TEST_P(HttpProxyTest, ThePageComesThroughTheProxy) {
  proxy_.Serve(kBoardAddress, HttpResponse::Html(SolidPage(kBoard)));
  ASSERT_NO_FATAL_FAILURE(StartAt(kBoardAddress, {{GetParam().variable, ProxyAddress()}}));
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kBoard)) << ColoursAt(CornersAndCentre()) << "\n"
                                                         << program().Stderr();
  std::vector<HttpRequest> asked = proxy_.Requests(kBoardAddress);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().method, "GET");
  EXPECT_EQ(asked.front().Header("Host"), "board.example");
}

INSTANTIATE_TEST_SUITE_P(Variables, HttpProxyTest,
                         ::testing::Values(ProxyCase{"lower_case", "http_proxy"},
                                           ProxyCase{"upper_case", "HTTP_PROXY"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An https address asks the proxy for a tunnel to the server's port 443.
// The test's proxy refuses it, so the page waits, saying so; what counts is
// that the engine asked the proxy and no one else.
TEST_F(ProxyTest, AnHttpsPageAsksTheHttpsProxyForATunnel) {
  ASSERT_NO_FATAL_FAILURE(StartAt("https://board.example/wall", {{"https_proxy", ProxyAddress()}}));
  EXPECT_TRUE(
      WaitUntil([&] { return proxy_.RequestCount("board.example:443") > 0; }, kStartDeadline))
      << program().Stderr();
  std::vector<HttpRequest> asked = proxy_.Requests("board.example:443");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().method, "CONNECT");
}

// A host named in no_proxy is reached directly: the page on 127.0.0.1 shows
// and the proxy sees nothing of it.
TEST_F(ProxyTest, HostsInNoProxyAreReachedDirectly) {
  HttpServer local;
  local.Serve("/here", HttpResponse::Html(SolidPage(kLocal)));
  const std::string address = local.Url("/here");
  ASSERT_NO_FATAL_FAILURE(
      StartAt(address, {{"http_proxy", ProxyAddress()}, {"no_proxy", "localhost,127.0.0.1"}}));
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kLocal)) << ColoursAt(CornersAndCentre()) << "\n"
                                                         << program().Stderr();
  EXPECT_GT(local.RequestCount("/here"), 0);
  EXPECT_EQ(proxy_.RequestCount(address), 0);
}

// In a GNOME session GNOME's own proxy setting decides, not the environment:
// set to a manual proxy, the page comes through it; left at none, the page
// is asked for directly although http_proxy names the proxy. (GLib's keyfile
// settings stand in for the session's dconf; it names the keys by their
// path below /org/gnome/.)
struct GnomeCase {
  const char* name;
  const char* mode;
  bool through_proxy;
};

class GnomeProxyTest : public ProxyTest, public ::testing::WithParamInterface<GnomeCase> {};

TEST_P(GnomeProxyTest, TheDesktopsSettingDecides) {
  proxy_.Serve(kBoardAddress, HttpResponse::Html(SolidPage(kBoard)));
  const std::filesystem::path settings = home_dir() / ".config/glib-2.0/settings";
  std::filesystem::create_directories(settings);
  WriteFile(settings / "keyfile", "[system/proxy]\nmode='" + std::string(GetParam().mode) +
                                      "'\n[system/proxy/http]\nhost='127.0.0.1'\nport=" +
                                      std::to_string(proxy_.port()) + "\n");
  ASSERT_NO_FATAL_FAILURE(StartAt(kBoardAddress, {{"XDG_CURRENT_DESKTOP", "GNOME"},
                                                  {"GSETTINGS_BACKEND", "keyfile"},
                                                  {"http_proxy", ProxyAddress()}}));
  if (GetParam().through_proxy) {
    EXPECT_TRUE(WaitForColour(CornersAndCentre(), kBoard)) << ColoursAt(CornersAndCentre()) << "\n"
                                                           << program().Stderr();
  } else {
    // The direct try fails (the name resolves nowhere), and says so.
    EXPECT_TRUE(WaitUntil([&] { return !ProgramMessages().empty(); }, kStartDeadline))
        << program().Stderr();
    EXPECT_EQ(proxy_.RequestCount(kBoardAddress), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, GnomeProxyTest,
                         ::testing::Values(GnomeCase{"manual", "manual", true},
                                           GnomeCase{"none", "none", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenpane::test
