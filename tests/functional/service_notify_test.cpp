// Started by a service manager that listens on a notify socket (systemd for
// a unit of Type=notify), the program says when it is ready, what it shows
// or why it waits, that its main loop runs, and that it is on its way out.
// Here the test is that service manager: a Unix datagram socket of its own.
// Without NOTIFY_SOCKET nothing is sent.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "recovery_fixture.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

HttpResponse ThePage() {
  return HttpResponse::Html(SolidPage(kPageColour));
}

// When a datagram reached the socket, by the kernel's stamp: a reader that
// is late on a busy machine does not move it.
using Arrival = std::chrono::system_clock::time_point;

struct Message {
  Arrival when;
  std::string text;  // "READY=1\nSTATUS=...": one datagram
};

// A notify socket in a folder of its own, and every datagram it receives,
// each with the time it came.
class NotifySocket {
 public:
  NotifySocket() : path_(folder_.path() / "notify") {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd_ < 0 || path_.string().size() >= sizeof(address.sun_path))
      throw std::runtime_error("no notify socket");
    std::strcpy(address.sun_path, path_.c_str());
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
      throw std::runtime_error("bind " + path_.string());
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof(on)) != 0)
      throw std::runtime_error("SO_TIMESTAMP");
    reader_ = std::thread([this] { Read(); });
  }
  ~NotifySocket() {
    stop_ = true;
    reader_.join();
    ::close(fd_);
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const fs::path& path() const { return path_; }
  std::vector<Message> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // The lines of every message so far that begin with `name` ("STATUS="),
  // without it.
  std::vector<std::string> Values(const std::string& name) const {
    std::vector<std::string> values;
    for (const Message& message : Messages()) {
      std::istringstream lines(message.text);
      for (std::string line; std::getline(lines, line);)
        if (line.rfind(name, 0) == 0) values.push_back(line.substr(name.size()));
    }
    return values;
  }
  // When each message holding the line `line` came.
  std::vector<Arrival> Times(const std::string& line) const {
    std::vector<Arrival> times;
    for (const Message& message : Messages())
      if (("\n" + message.text + "\n").find("\n" + line + "\n") != std::string::npos)
        times.push_back(message.when);
    return times;
  }
  std::string All() const {
    std::string all;
    for (const Message& message : Messages()) all += "[" + message.text + "]\n";
    return all;
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
      iovec data{buffer, sizeof(buffer)};
      msghdr header{};
      header.msg_iov = &data;
      header.msg_iovlen = 1;
      header.msg_control = control;
      header.msg_controllen = sizeof(control);
      const ssize_t size = ::recvmsg(fd_, &header, 0);
      if (size <= 0) continue;
      Arrival when = std::chrono::system_clock::now();
      for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr;
           part = CMSG_NXTHDR(&header, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_TIMESTAMP) continue;
        timeval stamp{};
        std::memcpy(&stamp, CMSG_DATA(part), sizeof(stamp));
        when =
            Arrival(std::chrono::seconds(stamp.tv_sec) + std::chrono::microseconds(stamp.tv_usec));
      }
      std::lock_guard lock(mutex_);
      messages_.push_back({when, std::string(buffer, static_cast<std::size_t>(size))});
    }
  }

  TempDir folder_;
  fs::path path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::thread reader_;
};

class ServiceNotifyTest : public RecoveryTest {
 protected:
  // Starts the program with the times at a tenth, told to report to the
  // socket (or, with `listening` false, not told), and `environment` too.
  void LaunchReporting(bool listening = true,
                       std::vector<std::pair<std::string, std::string>> environment = {}) {
    if (listening) environment.emplace_back("NOTIFY_SOCKET", socket_.path().string());
    LaunchScaled({"x"}, std::move(environment));
  }

  void PressEscape() {
    std::optional<WindowInfo> window = WaitForMainWindow();
    ASSERT_TRUE(window) << "no window appeared";
    FocusWindow(x(), window->id);
    TapKey(x(), XK_Escape);
    std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
    ASSERT_TRUE(status) << "the program still runs";
    EXPECT_EQ(status->ToString(), "exit code 0");
  }

  std::string ShownPage() const { return server_.Url(kPath) + kShownQuery; }

  NotifySocket socket_;
};

TEST_F(ServiceNotifyTest, ReadyOnceThePageShowsThenWaitingWhenTheServerGoesAway) {
  server_.Serve(kPath, ThePage());
  LaunchReporting();
  ASSERT_TRUE(WaitUntil([&] { return !socket_.Times("READY=1").empty(); }, kStartDeadline))
      << socket_.All() << program().Stderr();
  // Ready means on screen: the page is there now, or is about to be drawn.
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  // READY=1 comes with the status, in the same message.
  EXPECT_EQ(socket_.Times("READY=1"), socket_.Times("STATUS=Showing " + ShownPage()))
      << socket_.All();

  // The page's process crashes and the server is gone: the next try fails.
  server_.Down();
  ASSERT_GT(KillWebProcesses(), 0u);
  const std::string waiting = "Waiting: Could not load " + ShownPage() +
                              " (Could not connect to 127.0.0.1: Connection refused). Next try at ";
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& status : socket_.Values("STATUS="))
          if (status.rfind(waiting, 0) == 0) return true;
        return false;
      },
      kStartDeadline))
      << socket_.All();
  // The server answers again: the page is shown again, and says so.
  server_.Up();
  ASSERT_TRUE(WaitUntil(
      [&] { return socket_.Values("STATUS=").back() == "Showing " + ShownPage(); }, kStartDeadline))
      << socket_.All();
  EXPECT_EQ(socket_.Times("READY=1").size(), 1u) << socket_.All();
  EXPECT_EQ(socket_.All().find(kSecret), std::string::npos) << socket_.All();
}

TEST_F(ServiceNotifyTest, ReadyWithTheReasonWhenTheFirstPageMustWait) {
  server_.Serve(kPath, ThePage());
  server_.Down();
  LaunchReporting();
  ASSERT_TRUE(WaitUntil([&] { return !socket_.Times("READY=1").empty(); }, kStartDeadline))
      << socket_.All() << program().Stderr();
  EXPECT_TRUE(WaitForColour(Corners(), kWaitingColour)) << ColoursAt(Corners());
  const std::vector<std::string> statuses = socket_.Values("STATUS=");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front().rfind("Waiting: Could not load " + ShownPage() + " (", 0), 0u)
      << socket_.All();
  EXPECT_EQ(socket_.All().find(kSecret), std::string::npos) << socket_.All();
}

TEST_F(ServiceNotifyTest, ReadyWithTheFailureWhenTheStartPageCantBeRead) {
  WriteFile(url_file(), "\r\n");
  LaunchReporting();
  ASSERT_TRUE(WaitForErrorBox()) << program().Stderr();
  ASSERT_TRUE(WaitUntil([&] { return !socket_.Times("READY=1").empty(); }, kStartDeadline))
      << socket_.All() << program().Stderr();
  EXPECT_EQ(socket_.Times("READY=1"), socket_.Times("STATUS=Failed: The address is empty."))
      << socket_.All();
}

TEST_F(ServiceNotifyTest, WatchdogAtHalfTheAskedIntervalAndNoneWhileStopped) {
  server_.Serve(kPath, ThePage());
  // Every 300 ms.
  constexpr milliseconds kAskedEvery{600};
  LaunchReporting(true, {{"WATCHDOG_USEC", std::to_string(kAskedEvery.count() * 1000)}});
  auto pings = [&] { return socket_.Times("WATCHDOG=1").size(); };
  constexpr std::size_t kPings = 10;
  ASSERT_TRUE(WaitUntil([&] { return pings() >= kPings; }, kStartDeadline)) << socket_.All();
  // Not faster than asked. The main loop schedules each ping an interval
  // after the one before; a busy machine may delay one, and the next then
  // comes sooner after it, so only the whole run is measured, with two
  // intervals to spare.
  const std::vector<Arrival> times = socket_.Times("WATCHDOG=1");
  EXPECT_GE(times.back() - times.front(), (kAskedEvery / 2) * (times.size() - 3))
      << times.size() << " pings\n"
      << socket_.All();

  // Stopped, the main loop runs no more, and says nothing.
  program().Signal(SIGSTOP);
  // What was on its way before the stop has come by now.
  std::this_thread::sleep_for(kAskedEvery);
  const std::size_t before = pings();
  std::this_thread::sleep_for(kAskedEvery * 3);
  EXPECT_EQ(pings(), before) << "pings while stopped\n" << socket_.All();
  program().Signal(SIGCONT);
  EXPECT_TRUE(WaitUntil([&] { return pings() >= before + 2; }, kStartDeadline))
      << "no pings after SIGCONT\n"
      << socket_.All();
}

TEST_F(ServiceNotifyTest, StoppingAtEscapeIsTheLastWord) {
  server_.Serve(kPath, ThePage());
  LaunchReporting(true, {{"WATCHDOG_USEC", "200000"}});
  ASSERT_TRUE(WaitUntil([&] { return !socket_.Times("READY=1").empty(); }, kStartDeadline))
      << socket_.All() << program().Stderr();
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  PressEscape();
  const std::vector<Message> messages = socket_.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().text, "STOPPING=1") << socket_.All();
  EXPECT_EQ(socket_.Times("STOPPING=1").size(), 1u) << socket_.All();
}

TEST_F(ServiceNotifyTest, NothingIsSentWithoutNotifySocket) {
  server_.Serve(kPath, ThePage());
  // A watchdog interval alone asks for nothing.
  LaunchReporting(false, {{"WATCHDOG_USEC", "200000"}});
  ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());
  PressEscape();
  EXPECT_EQ(socket_.All(), "");
  EXPECT_EQ(ProgramMessages(), std::vector<std::string>{}) << program().Stderr();
}

}  // namespace
}  // namespace lumenpane::test
