#include "core/display_name.h"

#include <string_view>

namespace {

constexpr const char* kDefaultWaylandDisplay = "wayland-0";

bool IsSet(const char* value) {
  return value != nullptr && value[0] != '\0';
}

}  // namespace

std::string DisplayToOpen(const char* gdk_backend, const char* display,
                          const char* wayland_display) {
  const std::string x11 = display != nullptr ? display : "";
  const std::string wayland = IsSet(wayland_display) ? wayland_display : kDefaultWaylandDisplay;
  if (IsSet(gdk_backend)) {
    std::string_view first(gdk_backend);
    first = first.substr(0, first.find(','));
    if (first == "wayland") return wayland;
    if (first == "x11") return x11;
  }
  return IsSet(display) ? x11 : wayland;
}
