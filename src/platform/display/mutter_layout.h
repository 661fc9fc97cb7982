// How GNOME's compositor, mutter, lays out its monitors. Where it does not
// scale its framebuffers (its default, and the only way with whole scales),
// it places and sizes its monitors in device pixels, and tells Wayland
// clients so; GTK 3 takes those for the logical pixels it counts in, so on a
// monitor scaled by 2 it reports the monitor twice as large as it is.
#pragma once

// True when the desktop's mutter, on the session bus, says it lays out its
// monitors in device pixels. Asked once per process, waiting up to 10 s for a
// busy mutter's answer; false where no session bus or no mutter answers.
bool MonitorsLaidOutInDevicePixels();
