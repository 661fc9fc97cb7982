"""A private X server and what a test or the benchmark reads off it and
sends to it: Xvfb's start, and a few Xlib / XTest calls through ctypes.
Standard library only; windows of a class are found with xwininfo and their
properties read with xprop (both from x11-utils).

One XDisplay per thread: Xlib connections are not shared between threads.
"""

import ctypes
import ctypes.util
import os
import re
import select
import subprocess
import tempfile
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


# Test servers take display numbers from 100 on: the low ones belong to the
# user's own displays and to compositors' Xwayland, which looks only at 0 to 32.
FIRST_DISPLAY = 100
DISPLAY_COUNT = 900
DISPLAY_ATTEMPTS = 50


def start_xvfb(width=1920, height=1080, depth=24, number=None, log=subprocess.DEVNULL,
               timeout=30):
    """Starts Xvfb, on display `number` or a free one it picks; returns
    (Popen, display string), or (None, None) when `number` is taken."""
    read_fd, write_fd = os.pipe()
    display = [f":{number}"] if number is not None else []
    try:
        proc = subprocess.Popen(
            ["Xvfb", *display, "-displayfd", str(write_fd), "-screen", "0",
             f"{width}x{height}x{depth}", "-nolisten", "tcp", "-br", "-noreset"],
            pass_fds=[write_fd], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            start_new_session=True)
    finally:
        os.close(write_fd)
    try:
        return proc, ":" + _read_display_number(read_fd, timeout)
    except RuntimeError:
        proc.kill()
        proc.wait()
        if number is not None and log is not subprocess.DEVNULL:
            log.seek(0)
            if b"Cannot establish any listening sockets" in log.read():
                return None, None
        raise
    finally:
        os.close(read_fd)


def _read_display_number(read_fd, timeout):
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([read_fd], [], [], remaining)[0]:
            raise RuntimeError("Xvfb did not report a display")
        chunk = os.read(read_fd, 64)
        if not chunk:
            raise RuntimeError("Xvfb ended without a display")
        data += chunk
    return data.decode().strip()


class Xvfb:
    """Xvfb on a free display of 100 or more, for a test."""

    def __init__(self, width=800, height=600, start_timeout=30):
        self.size = (width, height)
        self.start_timeout = start_timeout
        self.process = None
        self.display = None

    def __enter__(self):
        offset = os.getpid() % DISPLAY_COUNT
        for attempt in range(DISPLAY_ATTEMPTS):
            number = FIRST_DISPLAY + (offset + attempt) % DISPLAY_COUNT
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self.log = tempfile.TemporaryFile()
            try:
                self.process, self.display = start_xvfb(*self.size, number=number, log=self.log,
                                                        timeout=self.start_timeout)
            except RuntimeError as error:
                raise RuntimeError(f"{error}: {self._log_text()}") from None
            if self.process is not None:
                return self
            self.log.close()
        raise RuntimeError(f"Xvfb found no free display in {DISPLAY_ATTEMPTS} tries")

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return False

    def _log_text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace").strip()

    def env(self, **extra):
        """The environment for a program shown on this server."""
        env = dict(os.environ, DISPLAY=self.display, NO_AT_BRIDGE="1", LC_ALL="C")
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def _run(self, *command):
        return subprocess.run(command, env=self.env(), capture_output=True, text=True,
                              check=False).stdout

    # A line of `xwininfo -root -tree`, e.g.
    #   0x200003 "Lumenpane": ("lumenpane" "org.lumenpane.Lumenpane")  800x600+0+0  +0+0
    _TREE_LINE = re.compile(
        r'^\s*(0x[0-9a-f]+) (?:".*"|\(has no name\)): \("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)')

    def windows_of_class(self, wm_class):
        """Ids, widths and heights of the windows whose WM_CLASS class is wm_class."""
        found = []
        for line in self._run("xwininfo", "-root", "-tree").splitlines():
            match = self._TREE_LINE.match(line)
            if match and match.group(3) == wm_class:
                found.append((match.group(1), int(match.group(4)), int(match.group(5))))
        return found

    def is_viewable(self, window):
        return "Map State: IsViewable" in self._run("xwininfo", "-id", window)

    def cardinals(self, window, name):
        """A CARDINAL property of a window as a list of numbers; [] when unset."""
        text = self._run("xprop", "-id", window, "-notype", "-f", name, "32c", name)
        if "=" not in text:
            return []
        return [int(value) for value in text.split("=", 1)[1].replace(",", " ").split()]

    def icons(self, window):
        """The window's _NET_WM_ICON: a list of (width, height, ARGB pixels)."""
        values = self.cardinals(window, "_NET_WM_ICON")
        icons = []
        while len(values) >= 2:
            width, height = values[0], values[1]
            pixels = values[2:2 + width * height]
            if width <= 0 or height <= 0 or len(pixels) != width * height:
                raise ValueError("a malformed _NET_WM_ICON")
            icons.append((width, height, pixels))
            values = values[2 + width * height:]
        return icons

    def pixel(self, x, y):
        """The colour 0xRRGGBB of the screen at (x, y)."""
        display = XDisplay(self.display)
        try:
            rgb = display.pixel(x, y)
        finally:
            display.close()
        if rgb is None:
            raise RuntimeError(f"cannot read the pixel at {x},{y}")
        red, green, blue = rgb
        return red << 16 | green << 8 | blue


def wait_for(what, condition, timeout):
    """Polls condition() until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what}: not after {timeout} s")
        time.sleep(0.2)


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
