// A desktop's own compositor for the program to run on, without a screen:
// GNOME Shell (mutter) headless with virtual monitors, or KWin on its
// virtual backend, each with Xwayland and inside a session bus of its own.
// Nothing of the test's X server is involved: the screenshots are the
// compositor's own (GNOME Shell's and KWin's screenshot services), and keys
// and the pointer come through the compositor's own input injection
// (mutter's remote desktop service, KWin's fake input protocol), so they
// reach Wayland and X11 clients alike.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "x_screen.h"

namespace lumenpane::test {

enum class Desktop { kGnomeShell, kKWin };

std::string DesktopName(Desktop desktop);

// The compositor can't run on this machine; what() says why.
class DesktopUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DesktopLayout {
  // Each output's size in device pixels; outputs after the first lie to the
  // right of it. The first is the primary one.
  int width = 1920;
  int height = 1080;
  int outputs = 1;
  // Device pixels per logical pixel on every output.
  double scale = 1;
};

// A key as both injections name it.
struct DesktopKey {
  unsigned keysym;      // X keysym, for mutter
  unsigned evdev_code;  // Linux input code, for KWin
};
extern const DesktopKey kKeyEscape;
extern const DesktopKey kKeyF1;
extern const DesktopKey kKeyA;

// What differs between the desktops: how to look at the screen and how to
// type on it.
class DesktopControl {
 public:
  virtual ~DesktopControl() = default;
  // The whole desktop (every output) in device pixels, without the pointer;
  // an empty screenshot when it can't be had.
  virtual Screenshot Capture() = 0;
  // `area` of the desktop, in device pixels: quicker than the whole, for
  // what shows only for a moment.
  virtual Screenshot Capture(const Rect& area) = 0;
  // Presses and releases `key`, for the focused window.
  virtual void TapKey(const DesktopKey& key) = 0;
  // Moves the pointer into the primary output, a quarter of its width and
  // height in from its top left corner. (The compositor does it before the
  // test begins.)
  virtual void PointIntoPrimaryOutput() = 0;
  // Presses and releases the left button where the pointer is.
  virtual void Click() = 0;
};

class DesktopCompositor {
 public:
  // Starts the session bus and `desktop` on it with `layout`, and waits until
  // it shows its outputs, its Xwayland display runs and its services
  // answer. Throws DesktopUnavailable where the compositor is not installed
  // or ends at its start, std::runtime_error for any other failure.
  DesktopCompositor(Desktop desktop, const DesktopLayout& layout);
  // Ends the compositor, its Xwayland and the bus.
  ~DesktopCompositor();
  DesktopCompositor(const DesktopCompositor&) = delete;
  DesktopCompositor& operator=(const DesktopCompositor&) = delete;

  static constexpr const char* kSocketName = "wayland-0";
  // A client's XDG_RUNTIME_DIR (holding kSocketName), its Xwayland display
  // (":N") and its session bus address.
  const std::filesystem::path& runtime_dir() const { return runtime_dir_; }
  const std::string& x_display() const { return x_display_; }
  const std::string& bus_address() const { return bus_address_; }
  // The XAUTHORITY file that lets a client on the Xwayland display (mutter's
  // asks for one); empty where none is needed (KWin's).
  const std::string& x_authority() const { return x_authority_; }
  DesktopControl& control() { return *control_; }
  // What the compositor wrote, for a failure message.
  std::string Log() const;

 private:
  Desktop desktop_;
  TempDir temp_;
  std::filesystem::path runtime_dir_;
  std::string x_display_;
  std::string bus_address_;
  std::string x_authority_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> process_;
  std::unique_ptr<DesktopControl> control_;
};

}  // namespace lumenpane::test
