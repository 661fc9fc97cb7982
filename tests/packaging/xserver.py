"""A private X server for a test, and what a test reads off it.

Standard library only: the windows are found with xwininfo and their
properties read with xprop (both from x11-utils); screen pixels are read
through libX11 with ctypes.
"""

import ctypes
import os
import re
import select
import subprocess
import tempfile
import time


# Test servers take display numbers from 100 on: the low ones belong to the
# user's own displays and to compositors' Xwayland, which looks only at 0 to 32.
FIRST_DISPLAY = 100
DISPLAY_COUNT = 900
DISPLAY_ATTEMPTS = 50


class Xvfb:
    """Xvfb on a free display of 100 or more."""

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
            if self._start(number):
                return self
        raise RuntimeError(f"Xvfb found no free display in {DISPLAY_ATTEMPTS} tries")

    def _start(self, number):
        """Starts Xvfb on display `number`; False when that display is taken."""
        width, height = self.size
        read_fd, write_fd = os.pipe()
        self.log = tempfile.TemporaryFile()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0",
                 f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                stdout=self.log, stderr=self.log)
        finally:
            os.close(write_fd)
        try:
            self.display = ":" + self._read_display_number(read_fd)
            return True
        except RuntimeError:
            log_text = self._log_text()
            self._stop()
            if "Cannot establish any listening sockets" in log_text:
                return False
            raise
        finally:
            os.close(read_fd)

    def _read_display_number(self, read_fd):
        data = b""
        deadline = time.monotonic() + self.start_timeout
        while not data.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_fd], [], [], remaining)[0]:
                raise RuntimeError("Xvfb did not report a display: " + self._log_text())
            chunk = os.read(read_fd, 64)
            if not chunk:
                raise RuntimeError("Xvfb ended without a display: " + self._log_text())
            data += chunk
        return data.decode().strip()

    def _log_text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace").strip()

    def _stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def __exit__(self, *exc):
        self._stop()
        return False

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
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError(f"cannot open display {self.display}")
        try:
            all_planes, z_pixmap = 0xFFFFFFFF, 2
            image = x11.XGetImage(display, x11.XDefaultRootWindow(display), x, y, 1, 1,
                                  all_planes, z_pixmap)
            if not image:
                raise RuntimeError(f"cannot read the pixel at {x},{y}")
            value = x11.XGetPixel(image, 0, 0) & 0xFFFFFF
            x11.XDestroyImage(image)
            return value
        finally:
            x11.XCloseDisplay(display)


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
