// The display going away under the running program: its X server or Wayland
// compositor ended, or the connection to it broke. The toolkit would end the
// process with exit code 1 and, most often, not a word (on X11), or abort
// (on Wayland).
#pragma once

// The exit code after the display went away while the program ran.
inline constexpr int kDisplayLostExitCode = 2;

// From now on, when the display goes away: one line on standard error
// naming it, the page's processes ended, the program's runtime folder
// removed, and the process ended at once with kDisplayLostExitCode (nothing
// can be drawn or closed any more).
// Called once the display is open.
void WatchForLostDisplay();
