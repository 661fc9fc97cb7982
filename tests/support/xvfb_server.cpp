#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "wait.h"

namespace lumenpane::test {

namespace {

// Test servers take display numbers from 100 on: the low ones belong to the
// user's own displays and to compositors' Xwayland, which looks only at 0 to 32.
constexpr int kFirstDisplay = 100;
constexpr int kDisplayCount = 900;
constexpr int kDisplayAttempts = 50;

// Reads the display number that Xvfb writes to -displayfd once it accepts
// connections. Empty if it ends or says nothing before the deadline.
std::string ReadDisplayNumber(int fd, milliseconds timeout) {
  std::string text;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {};
    pollfd ready{fd, POLLIN, 0};
    int got = ::poll(&ready, 1, static_cast<int>(left));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    char buffer[32];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

bool Answers(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, const std::filesystem::path& log_file)
    : width_(width), height_(height) {
  // Start where this process's number points, so that tests starting side
  // by side seldom ask for the same display.
  const int offset = static_cast<int>(::getpid()) % kDisplayCount;
  for (int attempt = 0; attempt < kDisplayAttempts; ++attempt) {
    const int number = kFirstDisplay + (offset + attempt) % kDisplayCount;
    if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
    if (Start(number, log_file)) break;
  }
  if (pid_ <= 0) throw std::runtime_error("Xvfb did not start (see " + log_file.string() + ")");
  if (!WaitUntil([this] { return Answers(display_name_); }, kStartDeadline)) {
    Stop();
    throw std::runtime_error("Xvfb on " + display_name_ + " does not answer");
  }
}

bool XvfbServer::Start(int number, const std::filesystem::path& log_file) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  std::vector<std::string> args = {"Xvfb",
                                   ":" + std::to_string(number),
                                   "-displayfd",
                                   std::to_string(fds[1]),
                                   "-screen",
                                   "0",
                                   std::to_string(width_) + "x" + std::to_string(height_) + "x24",
                                   "-nolisten",
                                   "tcp",
                                   "-noreset"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int log_fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb is to keep
    ::dup2(null_fd, 0);
    if (log_fd >= 0) {
      ::dup2(log_fd, 1);
      ::dup2(log_fd, 2);
    }
    ::execvp("Xvfb", argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (log_fd >= 0) ::close(log_fd);
  if (null_fd >= 0) ::close(null_fd);
  if (pid_ < 0) {
    ::close(fds[0]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  // A display that another server has taken ends this one at once, saying nothing.
  std::string written = ReadDisplayNumber(fds[0], kStartDeadline);
  ::close(fds[0]);
  if (written.empty()) {
    Stop();
    return false;
  }
  display_name_ = ":" + written;
  return true;
}

XvfbServer::~XvfbServer() {
  Stop();
}

void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds(5));
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

}  // namespace lumenpane::test
