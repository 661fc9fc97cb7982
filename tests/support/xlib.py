"""A few Xlib and XTest calls through ctypes, for the tests and the
benchmark: reading screen pixels, the window tree and properties, focus and
key events.

One XDisplay per thread: Xlib connections are not shared between threads.
"""

import ctypes
import ctypes.util
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

_Window = ctypes.c_ulong
_x11.XInitThreads()
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = _Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, _Window, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XGetPixel.restype = ctypes.c_ulong
_x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(_Window),
                            ctypes.POINTER(_Window), ctypes.POINTER(ctypes.POINTER(_Window)),
                            ctypes.POINTER(ctypes.c_uint)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, _Window, ctypes.c_int, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, _Window, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)  # a window may vanish
_x11.XSetErrorHandler(_ignore_errors)

_ALL_PLANES = 0xFFFFFFFF
_Z_PIXMAP = 2
_IS_VIEWABLE = 2
_REVERT_TO_PARENT = 2
_XA_WINDOW = 33


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", _Window),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, _Window,
                                      ctypes.POINTER(_WindowAttributes)]


class XDisplay:
    """One connection to an X server."""

    def __init__(self, name, timeout=5.0):
        deadline = time.monotonic() + timeout
        self._dpy = None
        while self._dpy is None:
            self._dpy = _x11.XOpenDisplay(name.encode())
            if self._dpy is None:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"cannot open display {name}")
                time.sleep(0.02)
        self.root = _x11.XDefaultRootWindow(self._dpy)

    def close(self):
        if self._dpy:
            _x11.XCloseDisplay(self._dpy)
            self._dpy = None

    def pixels(self, x, y, width=1, height=1):
        """The pixels of a root-window area as rows of (r, g, b); None on failure."""
        image = _x11.XGetImage(self._dpy, self.root, x, y, width, height, _ALL_PLANES,
                               _Z_PIXMAP)
        if not image:
            return None
        try:
            rows = []
            for j in range(height):
                row = []
                for i in range(width):
                    p = _x11.XGetPixel(image, i, j)
                    row.append(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
                rows.append(row)
            return rows
        finally:
            _x11.XDestroyImage(image)

    def pixel(self, x, y):
        rows = self.pixels(x, y)
        return rows[0][0] if rows else None

    def largest_viewable_window(self):
        """The largest viewable child of the root (there is no window manager)."""
        root_ret, parent_ret = _Window(), _Window()
        children = ctypes.POINTER(_Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(self._dpy, self.root, ctypes.byref(root_ret),
                               ctypes.byref(parent_ret), ctypes.byref(children),
                               ctypes.byref(count)):
            return None
        best, best_area = None, 0
        try:
            for k in range(count.value):
                attrs = _WindowAttributes()
                if not _x11.XGetWindowAttributes(self._dpy, children[k], ctypes.byref(attrs)):
                    continue
                area = attrs.width * attrs.height
                if attrs.map_state == _IS_VIEWABLE and area > best_area:
                    best, best_area = children[k], area
        finally:
            if children:
                _x11.XFree(children)
        return best

    def _window_property(self, window, name):
        """The first window id held in a WINDOW property, or None."""
        atom = _x11.XInternAtom(self._dpy, name.encode(), 1)
        if not atom:
            return None
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if _x11.XGetWindowProperty(self._dpy, window, atom, 0, 1, 0, _XA_WINDOW,
                                   ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                   ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        try:
            if count.value < 1 or fmt.value != 32:
                return None
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] or None
        finally:
            if data:
                _x11.XFree(data)

    def has_window_manager(self):
        """A window manager has announced itself (_NET_SUPPORTING_WM_CHECK)."""
        return self._window_property(self.root, "_NET_SUPPORTING_WM_CHECK") is not None

    def active_window(self):
        """The window manager's active window (_NET_ACTIVE_WINDOW), or None."""
        return self._window_property(self.root, "_NET_ACTIVE_WINDOW")

    def focus(self, window):
        _x11.XSetInputFocus(self._dpy, window, _REVERT_TO_PARENT, 0)
        _x11.XSync(self._dpy, 0)

    def keycode(self, keysym_name):
        return _x11.XKeysymToKeycode(self._dpy, _x11.XStringToKeysym(keysym_name.encode()))

    def key(self, keycode, press):
        """Sends one XTest key event and flushes it to the server."""
        _xtst.XTestFakeKeyEvent(self._dpy, keycode, 1 if press else 0, 0)
        _x11.XFlush(self._dpy)
