#include "desktop_compositor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "gnome_shell_control.h"
#include "kwin_control.h"
#include "wait.h"

namespace lumenpane::test {

namespace fs = std::filesystem;

const DesktopKey kKeyEscape{0xff1b, 1};
const DesktopKey kKeyF1{0xffbe, 59};
const DesktopKey kKeyA{0x61, 30};

namespace {

// The compositors take longer than the tests' usual start: GNOME Shell
// loads its whole shell, KWin its effects, each on the CPU alone.
constexpr milliseconds kDesktopStartDeadline = seconds(60);

std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// GNOME Shell names its Xwayland display in its log.
std::string GnomeXDisplay(const std::string& log) {
  std::smatch found;
  static const std::regex kLine(R"(Using public X11 display (:\d+))");
  return std::regex_search(log, found, kLine) ? found[1].str() : "";
}

// The authority file mutter made for its Xwayland in `runtime_dir`.
std::string MutterXAuthority(const fs::path& runtime_dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(runtime_dir))
    if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0)
      return entry.path().string();
  return "";
}

// Where X servers make their sockets, as a booted system has it (systemd's
// tmpfiles make it at start): open to all, with the sticky bit. Mutter 48
// refuses to start its Xwayland where the folder is not, and where it is
// missing makes it itself without the bits (as the umask leaves them), which
// then stops every later start too. A root that was never booted (a chroot)
// has none: it is made here as the system would.
void NeedX11SocketFolder() {
  const char* folder = "/tmp/.X11-unix";
  if (::mkdir(folder, 01777) == 0) ::chmod(folder, 01777);
  struct stat status{};
  if (::lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode))
    throw DesktopUnavailable(std::string(folder) + " is missing and can't be made");
  if ((status.st_mode & 01777) != 01777) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(status.st_mode & 07777));
    throw DesktopUnavailable(std::string(folder) + " has mode " + mode +
                             ", not 1777 as the system makes it at its start: the "
                             "compositor's Xwayland can't make its socket there");
  }
}

}  // namespace

std::string DesktopName(Desktop desktop) {
  return desktop == Desktop::kGnomeShell ? "GnomeShell" : "KWin";
}

DesktopCompositor::DesktopCompositor(Desktop desktop, const DesktopLayout& layout)
    : desktop_(desktop), runtime_dir_(temp_.path() / "runtime") {
  const fs::path installed =
      desktop == Desktop::kGnomeShell ? "/usr/bin/gnome-shell" : "/usr/bin/kwin_wayland";
  if (::access(installed.c_str(), X_OK) != 0)
    throw DesktopUnavailable(installed.string() + " is not installed");
  NeedX11SocketFolder();
  const fs::path home = temp_.path() / "home";
  fs::create_directories(home);
  fs::create_directories(runtime_dir_);
  fs::permissions(runtime_dir_, fs::perms::owner_all);

  // 1. The session bus.
  const fs::path bus_folder = temp_.path() / "bus";
  fs::create_directories(bus_folder);
  bus_address_ = "unix:path=" + (bus_folder / "socket").string();
  ProcessOptions bus;
  bus.binary = "/usr/bin/dbus-daemon";
  bus.arguments = {"--session", "--nofork", "--nopidfile", "--print-address=1",
                   "--address=" + bus_address_};
  bus.working_directory = bus_folder;
  // Services it starts on demand (dconf) keep to the test's folders.
  bus.environment = {{"PATH", "/usr/bin:/bin"},
                     {"HOME", home.string()},
                     {"XDG_RUNTIME_DIR", runtime_dir_.string()}};
  bus.stdout_file = bus_folder / "out";
  bus.stderr_file = bus_folder / "err";
  bus_ = std::make_unique<ChildProcess>(std::move(bus));
  if (!WaitUntil([&] { return !bus_->Stdout().empty(); }, kStartDeadline))
    throw std::runtime_error("dbus-daemon did not start: " + bus_->Stderr());

  // 2. The compositor.
  const char* path = std::getenv("PATH");
  ProcessOptions options;
  options.environment = {{"PATH", path != nullptr ? path : "/usr/bin:/bin"},
                         {"HOME", home.string()},
                         {"XDG_RUNTIME_DIR", runtime_dir_.string()},
                         {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
                         {"LC_ALL", "C.UTF-8"}};
  const fs::path display_file = temp_.path() / "x-display";
  if (desktop == Desktop::kGnomeShell) {
    options.binary = installed;
    options.arguments = {"--wayland", "--headless", "--wayland-display", kSocketName};
    for (int output = 0; output < layout.outputs; ++output) {
      options.arguments.push_back("--virtual-monitor");
      options.arguments.push_back(std::to_string(layout.width) + "x" +
                                  std::to_string(layout.height));
    }
    // GNOME Shell will not start without a system bus to ask logind on;
    // the session's own bus stands in (no logind answers there).
    options.environment["DBUS_SYSTEM_BUS_ADDRESS"] = bus_address_;
    // Its settings from a file of the test's own. No notification banners:
    // those this machine causes (a session of root's, no display manager
    // to lock the screen with) are urgent ones, which GNOME Shell shows
    // over a full-screen window, and which stay while nobody is at the
    // keyboard.
    options.environment["GSETTINGS_BACKEND"] = "keyfile";
    const fs::path settings = home / ".config/glib-2.0/settings";
    fs::create_directories(settings);
    std::string keyfile = "[org/gnome/desktop/notifications]\nshow-banners=false\n";
    // A fractional scale only where mutter scales framebuffers: its
    // experimental feature, which a user turns on with gsettings.
    if (layout.scale != std::floor(layout.scale))
      keyfile += "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n";
    WriteFile(settings / "keyfile", keyfile);
  } else {
    // A copy without the file capability that Debian gives kwin_wayland:
    // where the system refuses to grant it (a container), the original
    // can't be started at all. Its name must stay kwin_wayland, for KWin to
    // take its own Qt platform plugin.
    const fs::path bin = temp_.path() / "bin";
    fs::create_directories(bin);
    options.binary = bin / "kwin_wayland";
    fs::copy_file(installed, options.binary);
    // Its sizes are in logical pixels.
    options.arguments = {"--virtual", "--width",
                         std::to_string(static_cast<int>(layout.width / layout.scale)), "--height",
                         std::to_string(static_cast<int>(layout.height / layout.scale)), "--scale",
                         Number(layout.scale), "--output-count", std::to_string(layout.outputs),
                         "--socket", kSocketName, "--xwayland",
                         // Started once Xwayland runs: tells its display.
                         (temp_.path() / "tell-display").string()};
    WriteFile(temp_.path() / "tell-display",
              "#!/bin/sh\nprintf %s \"$DISPLAY\" > '" + display_file.string() + "'\n");
    fs::permissions(temp_.path() / "tell-display", fs::perms::owner_all);
    // Lets the test's own client inject input and take screenshots: KWin
    // grants both only to the programs of its desktop.
    options.environment["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";
    options.environment["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1";
  }
  options.working_directory = home;
  options.stdout_file = temp_.path() / "compositor.out";
  options.stderr_file = temp_.path() / "compositor.err";
  process_ = std::make_unique<ChildProcess>(std::move(options));

  const fs::path socket = runtime_dir_ / kSocketName;
  if (!WaitUntil([&] { return fs::exists(socket) || !process_->Running(); }, kDesktopStartDeadline))
    throw std::runtime_error(DesktopName(desktop) + " did not listen:\n" + Log());
  if (!process_->Running())
    throw DesktopUnavailable(DesktopName(desktop) + " ended at its start:\n" + Log());
  const bool has_display = WaitUntil(
      [&] {
        x_display_ = desktop == Desktop::kGnomeShell ? GnomeXDisplay(process_->Stderr())
                                                     : ReadWhole(display_file);
        return !x_display_.empty() || !process_->Running();
      },
      kDesktopStartDeadline);
  if (!has_display || x_display_.empty())
    throw std::runtime_error(DesktopName(desktop) + " started no Xwayland:\n" + Log());

  if (desktop == Desktop::kGnomeShell) x_authority_ = MutterXAuthority(runtime_dir_);

  // 3. Its services.
  if (desktop == Desktop::kGnomeShell) {
    control_ = std::make_unique<GnomeShellControl>(bus_address_, layout, temp_.path() / "shots");
  } else {
    control_ = std::make_unique<KWinControl>(bus_address_, runtime_dir_ / kSocketName, layout);
  }
  DesktopControl& control = *control_;
  if (desktop == Desktop::kKWin) {
    auto& kwin = static_cast<KWinControl&>(control);
    std::string compositing;
    WaitUntil(
        [&] { return !(compositing = kwin.CompositingType()).empty() || !process_->Running(); },
        kDesktopStartDeadline, milliseconds(250));
    // KWin's screenshot service is its screenshot effect, which it loads
    // only where it composites with OpenGL. KWin 6's virtual backend does
    // that only on a GPU's render node (/dev/dri/renderD*); without one it
    // draws with QPainter, and nothing could look at the screen.
    if (compositing == "qpainter")
      throw DesktopUnavailable(
          "KWin composites with QPainter here (its virtual backend found no GPU render node "
          "in /dev/dri), so it loads no screenshot effect and offers no screenshot service "
          "(org.kde.KWin.ScreenShot2) to look at the screen with");
  }
  if (!WaitUntil([&] { return control.Capture().area().width > 0 || !process_->Running(); },
                 kDesktopStartDeadline, milliseconds(250)) ||
      !process_->Running())
    throw std::runtime_error(DesktopName(desktop) + " gives no screenshot:\n" + Log());
  if (desktop == Desktop::kGnomeShell) {
    auto& shell = static_cast<GnomeShellControl&>(control);
    if (!shell.LeaveOverview())
      throw std::runtime_error("GNOME Shell stays in its overview:\n" + Log());
    if (layout.scale != 1) shell.SetScale(layout.scale);
  }
  // Where a click reaches a full-screen window and no panel: placed now, the
  // compositor has long moved the pointer's focus when the test clicks.
  control.PointIntoPrimaryOutput();
}

DesktopCompositor::~DesktopCompositor() {
  control_.reset();
  process_.reset();
  bus_.reset();
}

std::string DesktopCompositor::Log() const {
  return process_ ? process_->Stderr() + process_->Stdout() : std::string();
}

}  // namespace lumenpane::test
