// A test's own connection to the X server, and what it can learn about the
// program's top-level windows from the outside.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace lumenpane::test {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

std::string ToString(const Rect& rect);

struct WindowInfo {
  Window id = 0;
  std::string wm_name;             // WM_NAME
  std::string net_wm_name;         // _NET_WM_NAME
  std::string res_name;            // WM_CLASS, first part
  std::string res_class;           // WM_CLASS, second part
  std::vector<std::string> types;  // _NET_WM_WINDOW_TYPE, as atom names
  std::optional<long> pid;         // _NET_WM_PID
  std::vector<long> motif_hints;   // _MOTIF_WM_HINTS
  bool override_redirect = false;
  bool viewable = false;
  Rect geometry;  // in root coordinates

  bool HasType(const std::string& type) const;
};

class XSession {
 public:
  // Connects to `display_name`; throws std::runtime_error if it can't.
  explicit XSession(const std::string& display_name);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  Display* display() const { return display_; }
  Window root() const;
  Atom AtomNamed(const char* name) const;

  // The top-level windows that are mapped and viewable and belong to the
  // process `pid` (by _NET_WM_PID) or carry the window class `res_class`.
  std::vector<WindowInfo> ProgramWindows(pid_t pid, const std::string& res_class);
  // What can be read of `window`; nullopt if it no longer exists.
  std::optional<WindowInfo> Describe(Window window);

 private:
  std::string TextProperty(Window window, const char* name, const char* type);
  std::vector<long> CardinalProperty(Window window, const char* name, Atom type);

  Display* display_;
};

}  // namespace lumenpane::test
