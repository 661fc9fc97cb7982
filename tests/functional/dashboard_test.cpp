// A real dashboard, as a wall screen shows it: Debian's netdata under the C
// locale that services and containers get (LANG=C.UTF-8). Its dashboard
// formats dates in navigator.language and stays on its splash screen when
// that is no language; once past it, it asks its server for each chart's data.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "process_tree.h"
#include "program_test.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

const fs::path kNetdata = "/usr/sbin/netdata";
const std::string kDataRequest = "/api/v1/data?chart=";
// The program's and its engine's processor time for the dashboard to ask
// for data: about 8 s on a quiet machine.
constexpr double kProcessorSecondsForTheDashboard = 60;
// Just under ctest's limit for this test (tests/functional/CMakeLists.txt).
constexpr milliseconds kWallLimit = seconds(270);

// A port on 127.0.0.1 that nothing listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(address.sin_port);
}

// netdata's settings: its own collectors only, nothing kept on disk, no
// cloud, no health checks, every folder its own under @ROOT@.
constexpr const char* kNetdataConfig = R"([global]
  run as user = @USER@
[db]
  mode = ram
[directories]
  config = @ROOT@/etc
  stock config = /usr/lib/netdata/conf.d
  cache = @ROOT@/cache
  lib = @ROOT@/lib
  log = @ROOT@/log
  lock = @ROOT@/lock
  plugins = @ROOT@/plugins
  home = @ROOT@
  web = /usr/share/netdata/web
[logs]
  debug = @ROOT@/log/debug.log
  error = @ROOT@/log/error.log
  access = @ROOT@/log/access.log
  health = @ROOT@/log/health.log
[web]
  bind to = 127.0.0.1:@PORT@
  web files owner = @USER@
  web files group = @GROUP@
[plugins]
  enable running new plugins = no
[ml]
  enabled = no
[health]
  enabled = no
[registry]
  enabled = no
[cloud]
  enabled = no
)";

std::string Replaced(std::string text, const std::string& mark, const std::string& value) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
    text.replace(at, mark.size(), value);
  return text;
}

// Something listens on `port` of 127.0.0.1.
bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected =
      fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return connected;
}

// netdata as the test's user, serving its dashboard on `port`.
std::unique_ptr<ChildProcess> StartNetdata(const fs::path& root, int port) {
  for (const char* folder : {"etc", "cache", "lib", "log", "lock", "plugins"})
    fs::create_directories(root / folder);
  std::string config = Replaced(kNetdataConfig, "@ROOT@", root.string());
  config = Replaced(config, "@USER@", ::getpwuid(::geteuid())->pw_name);
  config = Replaced(config, "@GROUP@", ::getgrgid(::getegid())->gr_name);
  WriteFile(root / "netdata.conf", Replaced(config, "@PORT@", std::to_string(port)));
  ProcessOptions options;
  options.binary = kNetdata;
  options.arguments = {"-D", "-c", (root / "netdata.conf").string()};
  options.working_directory = root;
  options.environment = {{"PATH", "/usr/sbin:/usr/bin:/bin"}, {"HOME", root.string()}};
  options.stdout_file = root / "log/stdout.txt";
  options.stderr_file = root / "log/stderr.txt";
  return std::make_unique<ChildProcess>(std::move(options));
}

class DashboardTest : public ProgramTest {};

TEST_F(DashboardTest, NetdataShowsItsChartsUnderTheCLocale) {
  if (!fs::exists(kNetdata))
    GTEST_SKIP() << "Debian's netdata package is not installed (Debian 13 has none)";
  const fs::path root = work_dir().parent_path() / "netdata";
  const int port = FreePort();
  const std::unique_ptr<ChildProcess> netdata = StartNetdata(root, port);
  const fs::path access_log = root / "log/access.log";
  const std::string dashboard = "http://127.0.0.1:" + std::to_string(port) + "/";
  ASSERT_TRUE(WaitUntil([&] { return Listening(port) || !netdata->Running(); }, kStartDeadline));
  ASSERT_TRUE(netdata->Running()) << "netdata did not start:\n" << netdata->Stderr();
  StartDisplay(1920, 1080);
  WriteFile(url_file(), dashboard + "\r\n");
  Launch(LaunchOptions{
      {"x"}, {{"LC_ALL", std::nullopt}, {"LANG", "C.UTF-8"}, {"LANGUAGE", std::nullopt}}, {}, {}});
  // The dashboard loads megabytes of script and draws its charts before it
  // asks for their data, which a busy machine makes many times as long: the
  // wait is bounded by the processor time the program and its engine have
  // had, not by the clock (the clock only by ctest's limit).
  const auto asked = [&] {
    return fs::exists(access_log) && ReadFile(access_log).find(kDataRequest) != std::string::npos;
  };
  double used = 0;
  WaitUntil(
      [&] {
        used = ProcessorSecondsOfTree(program().pid());
        return asked() || used > kProcessorSecondsForTheDashboard || !program().Running();
      },
      kWallLimit, milliseconds(250));
  EXPECT_TRUE(asked()) << "the dashboard asked for no chart's data in " << used
                       << " s of processor time; netdata "
                       << (netdata->Running() ? "runs" : "ended") << ", its access log:\n"
                       << (fs::exists(access_log) ? ReadFile(access_log) : "(none)")
                       << netdata->Stderr();
}

}  // namespace
}  // namespace lumenpane::test
