"""A private X server for a test or a benchmark run (Xvfb), and what a
test reads off it. Standard library only; windows of a class are found with
xwininfo and their properties read with xprop (both from x11-utils), pixels
through xlib.
"""

import os
import re
import select
import subprocess
import tempfile
import time

from xlib import XDisplay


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
