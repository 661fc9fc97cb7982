// Ending the program: every way a person or the system closes it ends it
// cleanly, and without a display it fails with a message.
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "pages.h"
#include "program_test.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{60, 150, 90};

enum class CloseBy { kEscapeKey, kDeleteWindow, kSignal };

struct CloseCase {
  const char* name;
  CloseBy how;
  int signal_number;  // for CloseBy::kSignal
};

class CloseTest : public ProgramTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, EndsWithExitCodeZero) {
  StartDisplay(1920, 1080);
  UsePage(SolidPage(kPageColour));
  Launch({"x"});
  std::optional<WindowInfo> window = WaitForMainWindow();
  ASSERT_TRUE(window) << "no window appeared";
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kPageColour)) << ColoursAt(CornersAndCentre());

  switch (GetParam().how) {
    case CloseBy::kEscapeKey:
      FocusWindow(x(), window->id);
      TapKey(x(), XK_Escape);
      break;
    case CloseBy::kDeleteWindow:
      SendDeleteWindow(x(), window->id);
      break;
    case CloseBy::kSignal:
      program().Signal(GetParam().signal_number);
      break;
  }
  std::optional<ExitStatus> status = program().WaitForExit(kExitDeadline);
  ASSERT_TRUE(status) << "the program still runs";
  EXPECT_EQ(status->ToString(), "exit code 0");
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest,
                         ::testing::Values(CloseCase{"EscapeKey", CloseBy::kEscapeKey, 0},
                                           CloseCase{"DeleteWindow", CloseBy::kDeleteWindow, 0},
                                           CloseCase{"Sigterm", CloseBy::kSignal, SIGTERM},
                                           CloseCase{"Sigint", CloseBy::kSignal, SIGINT},
                                           CloseCase{"Sighup", CloseBy::kSignal, SIGHUP}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                           return std::string(info.param.name);
                         });

// A display number that no server has, held for the test's time: its lock
// file made with this process's id, as an X server makes it (so no server
// of this machine's /tmp starts on it), and its abstract socket bound, which
// a server in a chroot with a /tmp of its own would also need (the abstract
// names are shared). A server that took the number between a look and the
// program's start had made the display one with a server.
class ReservedDisplay {
 public:
  ReservedDisplay() {
    for (int number = 900;; ++number) {
      const std::string n = std::to_string(number);
      if (std::filesystem::exists("/tmp/.X11-unix/X" + n)) continue;
      lock_ = "/tmp/.X" + n + "-lock";
      const int lock = ::open(lock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (lock < 0) continue;
      char pid[16];
      const int size = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
      const bool written = ::write(lock, pid, static_cast<std::size_t>(size)) == size;
      ::close(lock);
      socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + n;  // after a leading NUL
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (written && socket_ >= 0 &&
          ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        name_ = ":" + n;
        return;
      }
      if (socket_ >= 0) ::close(socket_);
      ::unlink(lock_.c_str());
    }
  }
  ~ReservedDisplay() {
    ::close(socket_);
    ::unlink(lock_.c_str());
  }
  ReservedDisplay(const ReservedDisplay&) = delete;
  ReservedDisplay& operator=(const ReservedDisplay&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::string lock_, name_;
  int socket_ = -1;
};

struct NoDisplayCase {
  const char* name;
  bool set_display;  // to a display without a server; else DISPLAY is unset
  // The reason when DISPLAY is unset; else it names the display.
  const char* unset_reason;
};

class NoDisplayTest : public ProgramTest, public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(NoDisplayTest, FailsWithExitCodeOneAndOneLineOnStandardError) {
  std::optional<std::string> display;
  std::optional<ReservedDisplay> reserved;
  if (GetParam().set_display) display = reserved.emplace().name();
  LaunchOptions options;
  options.environment["DISPLAY"] = display;
  options.environment["WAYLAND_DISPLAY"] = std::nullopt;
  options.environment["GDK_BACKEND"] = std::nullopt;
  Launch(std::move(options));
  ExpectFailedStart(display ? "Cannot open display \"" + *display + "\""
                            : std::string(GetParam().unset_reason));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplayTest,
    ::testing::Values(NoDisplayCase{"Unset", false,
                                    "Cannot open a display: neither DISPLAY nor "
                                    "WAYLAND_DISPLAY is set"},
                      NoDisplayCase{"WithoutServer", true, ""}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace lumenpane::test
