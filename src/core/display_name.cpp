/*
 * Chooses a display name from environment values and words the failure message from the same
 * choice, so the message names what was tried. Null and empty values count alike as unset. The
 * socket lookup stands apart and compares paths as text, without touching the disk.
 */
#include "core/display_name.h"

#include <filesystem>
#include <string_view>

namespace {

constexpr const char* kDefaultWaylandDisplay = "wayland-0";

bool IsSet(const char* value) {
  return value != nullptr && value[0] != '\0';
}

}  // namespace

std::string DisplayToOpen(const char* gdk_backend, const char* display,
                          const char* wayland_display) {
  std::string x11 = display != nullptr ? display : "";
  std::string wayland = IsSet(wayland_display) ? wayland_display : kDefaultWaylandDisplay;
  if (IsSet(gdk_backend)) {
    std::string_view first(gdk_backend);
    // Without a comma, find gives npos and substr keeps the whole text. "x11,wayland" gives "x11";
    // a first entry such as "*" matches neither name and leaves the choice to DISPLAY.
    first = first.substr(0, first.find(','));
    if (first == "wayland") return wayland;
    if (first == "x11") return x11;
  }
  return IsSet(display) ? x11 : wayland;
}

std::string NoDisplayReason(const char* gdk_backend, const char* display,
                            const char* wayland_display) {
  const std::string tried = DisplayToOpen(gdk_backend, display, wayland_display);
  if (!IsSet(display) && !IsSet(wayland_display))
    return "Cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  // Empty only when GDK_BACKEND puts x11 first and DISPLAY is unset, since the Wayland name has a
  // default.
  if (tried.empty()) return "Cannot open a display: DISPLAY is not set";
  return "Cannot open display \"" + tried + "\"";
}

std::optional<std::string> SocketNameInRuntimeDir(const char* wayland_display,
                                                  const std::string& runtime_dir) {
  if (!IsSet(wayland_display)) return kDefaultWaylandDisplay;
  if (wayland_display[0] != '/') return wayland_display;
  namespace fs = std::filesystem;
  const fs::path socket = fs::path(wayland_display).lexically_normal();
  // Both folders with a trailing separator, so that "/run/user/0/" and
  // "/run/user/0" compare equal.
  const fs::path folder = (socket.parent_path() / "").lexically_normal();
  // An empty runtime_dir would turn into "/" here and match a socket in the root folder.
  if (runtime_dir.empty() || !socket.has_filename() ||
      folder != fs::path(runtime_dir + "/").lexically_normal())
    return std::nullopt;
  return socket.filename().string();
}
