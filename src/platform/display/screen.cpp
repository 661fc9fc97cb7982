/*
 * Each size and origin getter works out the whole rectangle through one helper and returns one
 * field, so values from separate calls can disagree if the monitors change in between.
 */
#include "platform/display/screen.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

#include <cmath>
#include <optional>

#include "core/scaling.h"
#include "platform/display/mutter_layout.h"
#include "platform/display/saver_window.h"

const TScreen Screen;

namespace {

GdkRectangle PrimaryMonitorGeometry() {
  // A screen saver's window stands for the display.
  if (std::optional<GdkRectangle> saver_area = SaverWindowArea()) return *saver_area;
  GdkRectangle geometry{0, 0, 0, 0};
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return geometry;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Wayland names no primary monitor, so the first one stands in.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  // GNOME's device pixels, where GTK 3 on Wayland reports those, in its own.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // Leaving here at scale 1 or on X11 also spares the wait for mutter's answer.
  if (scale <= 1 || !GDK_IS_WAYLAND_DISPLAY(display)) return geometry;
  const std::optional<DevicePixelSize> device = PrimaryMonitorInDevicePixels();
  // Only an exact match shows device pixels: at scale 2 with a 3840 by 2160 mode, a reported 3840
  // by 2160 becomes 1920 by 1080, while 1920 by 1080 stays.
  if (device && geometry.width == device->width && geometry.height == device->height) {
    geometry.x /= scale;
    geometry.y /= scale;
    geometry.width /= scale;
    geometry.height /= scale;
  }
  return geometry;
}

}  // namespace

int TScreen::Width() const {
  return PrimaryMonitorGeometry().width;
}

int TScreen::Height() const {
  return PrimaryMonitorGeometry().height;
}

int TScreen::OriginX() const {
  return PrimaryMonitorGeometry().x;
}

int TScreen::OriginY() const {
  return PrimaryMonitorGeometry().y;
}

int TScreen::PixelsPerInch() const {
  GdkScreen* screen = gdk_screen_get_default();
  double resolution = screen != nullptr ? gdk_screen_get_resolution(screen) : -1;
  // An unset resolution is -1, as is a missing screen here.
  return resolution > 0 ? static_cast<int>(std::lround(resolution)) : kDesignPixelsPerInch;
}
