"""Reads the 8-bit RGBA PNG files the build makes. Standard library only."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGBA = 6


def chunks(data):
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG file")
    at = len(SIGNATURE)
    while at + 8 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def header(data):
    """(width, height, bit depth, colour type, interlace) from the IHDR chunk."""
    kind, body = next(chunks(data))
    if kind != b"IHDR":
        raise ValueError("the PNG file does not start with IHDR")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
    return width, height, depth, colour, interlace


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def argb_pixels(data):
    """(width, height, pixels as 0xAARRGGBB, row by row) of an 8-bit RGBA file."""
    width, height, depth, colour, interlace = header(data)
    if (depth, colour, interlace) != (8, RGBA, 0):
        raise ValueError(f"not 8-bit RGBA without interlace: {depth=} {colour=} {interlace=}")
    raw = zlib.decompress(b"".join(body for kind, body in chunks(data) if kind == b"IDAT"))
    stride = width * 4
    previous = bytearray(stride)
    pixels = []
    at = 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            predictor = (0, left, up, (left + up) // 2, _paeth(left, up, up_left))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        for i in range(0, stride, 4):
            r, g, b, a = line[i:i + 4]
            pixels.append(a << 24 | r << 16 | g << 8 | b)
        previous = line
    return width, height, pixels
