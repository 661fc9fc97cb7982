// Runs the platform tests on an X server of their own, started here and
// stopped when they end, with the toolkit initialised once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/application.h"

namespace {

pid_t StartXvfb(std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char number[16] = {};
  ssize_t got = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (got <= 0) return -1;
  display = ":" + std::to_string(std::strtol(number, nullptr, 10));
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string display;
  pid_t xvfb = -1;
  bool listing = testing::GTEST_FLAG(list_tests);
  if (!listing) {
    xvfb = StartXvfb(display);
    if (xvfb < 0) {
      std::fputs("cannot start Xvfb\n", stderr);
      return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    Application.Initialize();
  }
  int result = RUN_ALL_TESTS();
  Application.Finalize();
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return result;
}
