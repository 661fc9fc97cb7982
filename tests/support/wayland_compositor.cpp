#include "wayland_compositor.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "wait.h"
#include "x_session.h"

namespace lumenpane::test {

namespace fs = std::filesystem;

namespace {

// The user an unprivileged compositor runs as under root.
struct Account {
  uid_t uid;
  gid_t gid;
};

Account Nobody() {
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) throw std::runtime_error("no user nobody");
  return {entry->pw_uid, entry->pw_gid};
}

struct CompositorCommand {
  Compositor kind;
  const char* name;
  const char* binary;
  bool unprivileged;
};

// Each compositor draws with pixman (there may be no GPU), into a window on
// the X server or, headless, into memory.
constexpr CompositorCommand kCommands[] = {
    {Compositor::kWestonKiosk, "WestonKiosk", "weston", false},
    {Compositor::kWestonDesktop, "WestonDesktop", "weston", false},
    {Compositor::kCage, "Cage", "cage", true},
    {Compositor::kWestonHeadless, "WestonHeadless", "weston", false},
    {Compositor::kSway, "Sway", "sway", true},
};

// `name`'s file in one of PATH's folders; `name` itself when none has it.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return name;
}

// sway's configuration, beside `keep`: no borders, bar or Xwayland, and its
// one X11 output of the size asked for.
fs::path SwayConfig(const fs::path& keep) {
  return keep.parent_path().parent_path() / "sway.config";
}

void WriteSwayConfig(const fs::path& keep, int width, int height) {
  WriteFile(SwayConfig(keep),
            "default_border none\n"
            "default_floating_border none\n"
            "xwayland disable\n"
            "output X11-1 resolution " +
                std::to_string(width) + "x" + std::to_string(height) + "\n");
}

const CompositorCommand& CommandFor(Compositor kind) {
  for (const CompositorCommand& command : kCommands)
    if (command.kind == kind) return command;
  throw std::logic_error("no such compositor");
}

std::vector<std::string> Arguments(Compositor kind, int width, int height, const fs::path& keep) {
  switch (kind) {
    case Compositor::kWestonKiosk:
    case Compositor::kWestonDesktop:
      return {
          "--backend=x11-backend.so",
          "--use-pixman",
          kind == Compositor::kWestonKiosk ? "--shell=kiosk-shell.so" : "--shell=desktop-shell.so",
          "--width=" + std::to_string(width),
          "--height=" + std::to_string(height),
          std::string("--socket=") + WaylandCompositor::kSocketName,
          "--idle-time=0"};
    case Compositor::kCage:
      // cage ends with its one client; this one draws nothing and ends when
      // `keep` goes.
      return {"--", "/bin/sh", "-c", "while [ -e \"$0\" ]; do sleep 0.1; done", keep.string()};
    case Compositor::kWestonHeadless:
      // --debug lets weston-screenshooter read the output.
      return {"--backend=headless-backend.so",
              "--use-pixman",
              "--shell=desktop-shell.so",
              "--width=" + std::to_string(width),
              "--height=" + std::to_string(height),
              std::string("--socket=") + WaylandCompositor::kSocketName,
              "--idle-time=0",
              "--debug"};
    case Compositor::kSway:
      return {"--config", SwayConfig(keep).string()};
  }
  throw std::logic_error("no such compositor");
}

// What `binary` writes to its standard output, run to its end.
std::string Output(const std::string& binary, std::vector<std::string> arguments,
                   std::map<std::string, std::string> environment, const fs::path& logs) {
  ProcessOptions options;
  options.binary = FindProgram(binary);
  options.arguments = std::move(arguments);
  options.working_directory = logs;
  options.environment = std::move(environment);
  options.stdout_file = logs / (binary + ".out");
  options.stderr_file = logs / (binary + ".err");
  ChildProcess process(std::move(options));
  process.WaitForExit(seconds(5));
  WaitUntil([&] { return process.OutputEnded(); }, seconds(2));
  return process.Stdout();
}

// The viewable top-level windows on the X server, each showing an output.
std::vector<Window> OutputWindows(XSession& x) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> found;
  if (XQueryTree(x.display(), x.root(), &root, &parent, &children, &count) == 0) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.display(), children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable)
      found.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Which of weston's outputs `window` shows: weston names them "... - screenN".
int WestonOutputNumber(XSession& x, Window window) {
  std::optional<WindowInfo> info = x.Describe(window);
  const std::string name = !info ? "" : info->wm_name.empty() ? info->net_wm_name : info->wm_name;
  std::size_t at = name.rfind("screen");
  return at == std::string::npos ? 0 : std::atoi(name.c_str() + at + 6);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

}  // namespace

std::string CompositorName(Compositor kind) {
  return CommandFor(kind).name;
}

WaylandCompositor::WaylandCompositor(Compositor kind, const std::string& x_display, int width,
                                     int height, int outputs)
    : kind_(kind), runtime_dir_(temp_.path() / "runtime") {
  const CompositorCommand& command = CommandFor(kind);
  if ((kind == Compositor::kCage || kind == Compositor::kSway) && outputs != 1)
    throw std::logic_error(CompositorName(kind) + " here has one output");
  fs::create_directories(runtime_dir_);
  fs::permissions(runtime_dir_, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  std::map<std::string, std::string> environment = {
      {"PATH", path != nullptr ? path : "/usr/bin:/bin"},
      {"HOME", runtime_dir_.string()},
      {"XDG_RUNTIME_DIR", runtime_dir_.string()},
      {"DISPLAY", x_display},
      {"WLR_BACKENDS", "x11"},
      {"WLR_RENDERER", "pixman"},
      {"LC_ALL", "C"},
  };
  ProcessOptions options;
  options.binary = FindProgram(command.binary);
  WriteFile(keep_file(), "");
  if (kind == Compositor::kSway) {
    WriteSwayConfig(keep_file(), width, height);
    socket_name_ = "wayland-1";
  }
  options.arguments = Arguments(kind, width, height, keep_file());
  if (outputs != 1) options.arguments.push_back("--output-count=" + std::to_string(outputs));
  options.working_directory = runtime_dir_;
  options.environment = environment;
  options.stdout_file = temp_.path() / "compositor.out";
  options.stderr_file = temp_.path() / "compositor.err";
  // cage refuses to run as root: under root it runs as nobody, with its
  // folders handed over; otherwise as the calling user, who owns them.
  if (command.unprivileged && ::geteuid() == 0) {
    const Account nobody = Nobody();
    if (::lchown(temp_.path().c_str(), nobody.uid, nobody.gid) != 0 ||
        ::lchown(runtime_dir_.c_str(), nobody.uid, nobody.gid) != 0)
      throw std::runtime_error("cannot hand the compositor's folder to nobody");
    options.pre_exec = [nobody] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 || ::setuid(nobody.uid) != 0)
        ::_exit(126);
    };
  }
  process_ = std::make_unique<ChildProcess>(std::move(options));

  // 1. It listens once its socket is there.
  const fs::path socket_file = runtime_dir_ / socket_name_;
  if (!WaitUntil([&] { return fs::exists(socket_file) || !process_->Running(); }, kStartDeadline) ||
      !process_->Running())
    throw std::runtime_error(CompositorName(kind) + " did not start:\n" + Log());
  environment["WAYLAND_DISPLAY"] = socket_name_;
  environment.erase("DISPLAY");
  client_environment_ = environment;
  // 2. Its outputs' windows, side by side from the X screen's left edge:
  // weston's have their outputs' size from the start; cage's starts at a size
  // of its own, and the output follows it once it has the X screen's.
  const bool nested = kind != Compositor::kWestonHeadless;
  std::optional<XSession> x;
  if (nested) x.emplace(x_display);
  std::vector<Window> windows;
  if (nested &&
      !WaitUntil([&] { return (windows = OutputWindows(*x)).size() == std::size_t(outputs); },
                 kStartDeadline))
    throw std::runtime_error(CompositorName(kind) + " shows no window per output:\n" + Log());
  for (Window window : windows) {
    int number =
        kind == Compositor::kCage || kind == Compositor::kSway ? 0 : WestonOutputNumber(*x, window);
    XMoveResizeWindow(x->display(), window, number * width, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    if (number == 0) window_ = window;
  }
  if (nested) XSync(x->display(), False);
  // 3. The outputs, as its clients learn of them.
  const std::string wanted =
      "width: " + std::to_string(width) + " px, height: " + std::to_string(height) + " px";
  bool announced = WaitUntil(
      [&] {
        return Occurrences(Output("wayland-info", {}, environment, temp_.path()), wanted) ==
               std::size_t(outputs);
      },
      kStartDeadline, milliseconds(200));
  if (!announced)
    throw std::runtime_error(CompositorName(kind) + " shows no " + std::to_string(outputs) +
                             " outputs of " + wanted + ":\n" + Log());
}

WaylandCompositor::~WaylandCompositor() {
  // Ending by itself, cage removes what it made outside its folder (the X
  // display locks and sockets for Xwayland in /tmp); killed, or asked to end
  // by a signal (on which cage 0.1.4 aborts), it leaves them behind.
  if (!process_ || !process_->Running()) return;
  std::error_code ignored;
  if (kind_ == Compositor::kCage && fs::remove(keep_file(), ignored) &&
      process_->WaitForExit(seconds(5)))
    return;
  process_->Signal(SIGTERM);
  process_->WaitForExit(seconds(5));
}

Screenshot WaylandCompositor::CaptureOutput() {
  const fs::path folder = temp_.path() / "shots";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path ppm = folder / "shot.ppm";
  switch (kind_) {
    case Compositor::kCage:
    case Compositor::kSway:
      // grim reads the output through wlroots' screencopy, without the pointer.
      Output("grim", {"-t", "ppm", ppm.string()}, client_environment_, folder);
      break;
    case Compositor::kWestonHeadless: {
      // weston-screenshooter (allowed by --debug) writes a PNG file into its
      // current folder, and ImageMagick makes it a PPM.
      Output("weston-screenshooter", {}, client_environment_, folder);
      for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        Output("convert", {entry.path().string(), ppm.string()}, client_environment_, folder);
        break;
      }
      break;
    }
    case Compositor::kWestonKiosk:
    case Compositor::kWestonDesktop:
      throw std::logic_error("nested weston is read back through the X server");
  }
  return ReadPpm(ppm.string());
}

std::string WaylandCompositor::SwayCommand(const std::vector<std::string>& arguments) {
  if (kind_ != Compositor::kSway) throw std::logic_error("only sway takes swaymsg's commands");
  std::map<std::string, std::string> environment = client_environment_;
  // sway's IPC socket: sway-ipc.UID.PID.sock in its runtime folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(runtime_dir_))
    if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
      environment["SWAYSOCK"] = entry.path().string();
  const std::string said = Output("swaymsg", arguments, environment, temp_.path());
  return said.find("\"success\": true") != std::string::npos ? "" : "swaymsg: " + said;
}

std::string WaylandCompositor::Log() const {
  return process_ ? process_->Stderr() + process_->Stdout() : std::string();
}

}  // namespace lumenpane::test
