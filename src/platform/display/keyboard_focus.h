// The keyboard for a window just shown, where nothing else would give it.
#pragma once

typedef struct _GtkWindow GtkWindow;

// Gives the top-level `window`, just mapped, the keyboard on X11 when no
// window manager runs (a kiosk session): else keys go to whatever lies under
// the pointer. Leaves it to the window manager or the Wayland compositor
// where there is one, and to the saver inside a screen saver's window, whose
// keys are the saver's.
void TakeKeyboardWithoutWindowManager(GtkWindow* window);
