"""Screenshots of a soak candidate's screen around each of its renewals.

A thread takes the whole screen every 200 ms and keeps the last few
seconds, brought down to one pixel in eight; when the candidate's output
gets a line that says it renewed its page, it goes on for a while and then
writes those frames as one contact sheet (PNG, the time of each frame from
the line under it in the file name's order) and how far each frame differs
from the last one before the swap. See bench/README.md, *Soak*.
"""

import ctypes
import os
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import xlib  # noqa: E402

EVERY_S = 0.2
BEFORE_S = 6
AFTER_S = 20
STEP = 8  # one pixel in eight, each way
LINE = b"renewed out of sight"
# A cell of the 64-by-36 grid differs when a colour differs by more than this.
CELL_DIFFERENCE = 32


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def grab(dpy, width, height):
    """The screen as (w, h, rgb bytes) at one pixel in STEP; None on failure."""
    image = xlib._x11.XGetImage(dpy._dpy, dpy.root, 0, 0, width, height,  # noqa: SLF001
                                xlib._ALL_PLANES, xlib._Z_PIXMAP)  # noqa: SLF001
    if not image:
        return None
    try:
        info = _XImage.from_address(image)
        if info.bits_per_pixel != 32:
            return None
        data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
        w, h = (width + STEP - 1) // STEP, (height + STEP - 1) // STEP
        out = bytearray(w * h * 3)
        for j in range(h):
            row = data[j * STEP * info.bytes_per_line:(j * STEP + 1) * info.bytes_per_line]
            px = row[:width * 4]
            out[j * w * 3 + 0:(j + 1) * w * 3:3] = px[2::4 * STEP]
            out[j * w * 3 + 1:(j + 1) * w * 3:3] = px[1::4 * STEP]
            out[j * w * 3 + 2:(j + 1) * w * 3:3] = px[0::4 * STEP]
        return w, h, bytes(out)
    finally:
        xlib._x11.XDestroyImage(image)  # noqa: SLF001


def cells(frame, cw=64, ch=36):
    """The frame's mean colour in a cw-by-ch grid, as a list of (r, g, b)."""
    w, h, rgb = frame
    out = []
    for cy in range(ch):
        for cx in range(cw):
            x0, x1 = cx * w // cw, max(cx * w // cw + 1, (cx + 1) * w // cw)
            y0, y1 = cy * h // ch, max(cy * h // ch + 1, (cy + 1) * h // ch)
            sums, n = [0, 0, 0], 0
            for y in range(y0, y1):
                for x in range(x0, x1):
                    at = (y * w + x) * 3
                    sums[0] += rgb[at]
                    sums[1] += rgb[at + 1]
                    sums[2] += rgb[at + 2]
                    n += 1
            out.append(tuple(s // n for s in sums))
    return out


def differing_share(a, b):
    """The share of cells whose colour differs by more than CELL_DIFFERENCE."""
    ca, cb = cells(a), cells(b)
    differing = sum(1 for p, q in zip(ca, cb)
                    if max(abs(p[i] - q[i]) for i in range(3)) > CELL_DIFFERENCE)
    return differing / len(ca)


def write_png(path, width, height, rgb):
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height,
                                                                     8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def contact_sheet(path, frames, columns=8):
    w, h = frames[0][1][0], frames[0][1][1]
    rows = (len(frames) + columns - 1) // columns
    sheet = bytearray(b"\x40" * (columns * w * rows * h * 3))
    for index, (_, (fw, fh, rgb)) in enumerate(frames):
        ox, oy = (index % columns) * w, (index // columns) * h
        for y in range(min(fh, h)):
            at = ((oy + y) * columns * w + ox) * 3
            sheet[at:at + fw * 3] = rgb[y * fw * 3:(y + 1) * fw * 3]
    write_png(path, columns * w, rows * h, bytes(sheet))


class Frames(threading.Thread):
    """Watches one candidate: its display and its output's file."""

    def __init__(self, display, log_path, out_dir, name, width=1920, height=1080):
        super().__init__(daemon=True)
        self.display, self.log_path, self.out_dir, self.name = display, log_path, out_dir, name
        self.width, self.height = width, height
        self.stop = threading.Event()
        self.renewals = []  # {"at_s", "frames", "sheet", "most_differing", "shares"}

    def run(self):
        dpy = xlib.XDisplay(self.display)
        kept, seen_lines, pending = [], 0, []
        start = time.monotonic()
        try:
            while not self.stop.is_set():
                now = time.monotonic()
                frame = grab(dpy, self.width, self.height)
                if frame is not None:
                    kept.append((now - start, frame))
                with open(self.log_path, "rb") as f:
                    lines = f.read().count(LINE)
                for _ in range(lines - seen_lines):
                    pending.append(now - start)
                seen_lines = lines
                if pending and now - start >= pending[0] + AFTER_S:
                    self._write(pending.pop(0), kept)
                oldest = (pending[0] if pending else now - start) - BEFORE_S
                kept = [k for k in kept if k[0] >= oldest]
                self.stop.wait(max(0.0, EVERY_S - (time.monotonic() - now)))
        finally:
            dpy.close()

    def _write(self, at_s, kept):
        frames = [k for k in kept if at_s - BEFORE_S <= k[0] <= at_s + AFTER_S]
        before = [k for k in frames if k[0] < at_s - 1.0]
        if not frames or not before:
            return
        reference = before[-1][1]
        shares = [round(differing_share(reference, f), 3) for _, f in frames]
        n = len(self.renewals) + 1
        sheet = os.path.join(self.out_dir, f"frames-{self.name}-{n}.png")
        contact_sheet(sheet, frames)
        self.renewals.append({"at_s": round(at_s, 1), "frames": len(frames), "sheet": sheet,
                              "times_s": [round(t - at_s, 1) for t, _ in frames],
                              "most_differing": max(shares), "shares": shares})
