// A private X server (Xvfb) with one screen of a given size, on a free
// display number of 100 or more, so that tests running side by side never
// meet, nor take the numbers of real displays or of a compositor's Xwayland.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace lumenpane::test {

class XvfbServer {
 public:
  // Starts the server and waits until it answers; throws std::runtime_error
  // if it does not. Its output goes to `log_file`.
  XvfbServer(int width, int height, const std::filesystem::path& log_file = "/dev/null");
  // Ends the server (by its process id).
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The value for DISPLAY, such as ":3".
  const std::string& display_name() const { return display_name_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  // Starts Xvfb on display `number`; false when that display is taken.
  bool Start(int number, const std::filesystem::path& log_file);
  void Stop();

  pid_t pid_ = -1;
  std::string display_name_;
  int width_;
  int height_;
};

}  // namespace lumenpane::test
