// How GNOME's compositor, mutter, lays out its monitors. Where it does not
// scale its framebuffers (its default, and the only way with whole scales),
// it places and sizes its monitors in device pixels, and tells Wayland
// clients so. GTK 3.24.38 (Debian 12's) takes those for the logical pixels
// it counts in, so on a monitor scaled by 2 it reports the monitor twice as
// large as it is; 3.24.49 (Debian 13's) reports it in logical pixels.
#pragma once

#include <optional>

struct DevicePixelSize {
  int width = 0;
  int height = 0;
};

// Where the desktop's mutter, on the session bus, says it lays out its
// monitors in device pixels: the primary monitor's size in them (its current
// mode). Asked once per process, waiting up to 10 s for a busy mutter's
// answer; nullopt where it lays them out in logical pixels, or where no
// session bus or no mutter answers.
std::optional<DevicePixelSize> PrimaryMonitorInDevicePixels();
