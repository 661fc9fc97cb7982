// A Wayland compositor for the program to run on: weston (its kiosk or its
// desktop shell), cage or sway, each drawing its outputs into windows on the
// test's X server and taking its keyboard and pointer from there, so the
// test's screenshots and XTest key presses reach the compositor as a
// person's screen and keyboard would; or weston's headless backend, read
// back through weston's own screenshots. sway is the one whose outputs can
// be turned (rotated) while a client runs, through its IPC (swaymsg).
//
// Why nested: Debian 12's weston 10 headless backend has no seat at all (no
// key can reach a client, and its kiosk shell maps no window without one),
// and wlroots 0.15's headless backend (cage's) fails every output commit
// with the pixman renderer, so its screen stays black; cage 0.1.4 offers no
// virtual-keyboard protocol either. Headless weston with its desktop shell
// does show a client, so the window's cover is also checked there.
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "x_screen.h"

namespace lumenpane::test {

enum class Compositor { kWestonKiosk, kWestonDesktop, kCage, kWestonHeadless, kSway };

std::string CompositorName(Compositor kind);

class WaylandCompositor {
 public:
  // Starts `kind` on the X display `x_display` (unused by kWestonHeadless)
  // with `outputs` outputs of
  // `width` by `height` (more than one for weston only), side by side from
  // the X screen's top left corner, and waits until it announces them to its
  // clients. Throws std::runtime_error if it does not start. cage and sway
  // refuse to run as root, so under root they run as `nobody`; otherwise as
  // the caller.
  WaylandCompositor(Compositor kind, const std::string& x_display, int width, int height,
                    int outputs = 1);
  // Ends the compositor and what it started.
  ~WaylandCompositor();
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

  // A client's XDG_RUNTIME_DIR and WAYLAND_DISPLAY: the socket's folder and
  // its name in it. (A path in WAYLAND_DISPLAY would do for the toolkit, but
  // not for WebKit's sandbox, which looks for the socket in the folder.)
  const std::filesystem::path& runtime_dir() const { return runtime_dir_; }
  // weston and cage listen on kSocketName; sway, which picks its own name
  // (libwayland's first free one from wayland-1 on), on socket_name().
  static constexpr const char* kSocketName = "wayland-0";
  const std::string& socket_name() const { return socket_name_; }
  // The X window that shows the first output; it takes the keyboard.
  Window window() const { return window_; }
  // The first output as the compositor's own screenshot tool reads it (grim
  // for cage, weston-screenshooter for headless weston; nested weston is read
  // through the X server); an empty screenshot when it can't.
  Screenshot CaptureOutput();
  // What the compositor wrote, for a failure message.
  std::string Log() const;
  // sway only: runs `swaymsg` with `arguments` (such as {"output", "X11-1",
  // "transform", "90"}) to its end; "" when sway said it succeeded, else
  // what it said.
  std::string SwayCommand(const std::vector<std::string>& arguments);

 private:
  // While it exists, cage's client, and so cage, runs.
  std::filesystem::path keep_file() const { return runtime_dir_ / "keep"; }

  Compositor kind_;
  TempDir temp_;
  std::filesystem::path runtime_dir_;
  std::string socket_name_ = kSocketName;
  std::unique_ptr<ChildProcess> process_;
  Window window_ = 0;
  // What a client needs to reach the compositor.
  std::map<std::string, std::string> client_environment_;
};

}  // namespace lumenpane::test
