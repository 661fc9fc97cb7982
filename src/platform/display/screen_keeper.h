// Keeps the display on while the program shows its page in a window of its
// own: a wall screen that blanks after the screen saver's timeout fails its
// one job. Inside a screen saver's window nothing is held off, since the
// saver owns the screen and decides when it ends.
#pragma once

#include <memory>
#include <vector>

typedef struct _GtkWidget GtkWidget;

class ScreenKeeper {
 public:
  // Holds off blanking and power saving for as long as the keeper lives,
  // for `window`, the page's top-level window, just shown: on X11 the X
  // server's screen saver and its display power saving (DPMS) are
  // suspended, and a blanked screen shows again; on Wayland the compositor
  // is asked not to go idle while the window is visible, where it offers
  // that; on either, a desktop session's own idle handling is asked to hold
  // off (SessionInhibitor). Does nothing in a screen saver's window.
  explicit ScreenKeeper(GtkWidget* window);
  // Lets the display blank and power down again, as before.
  ~ScreenKeeper();
  ScreenKeeper(const ScreenKeeper&) = delete;
  ScreenKeeper& operator=(const ScreenKeeper&) = delete;

  struct Hold;

 private:
  std::vector<std::unique_ptr<Hold>> holds_;
};
