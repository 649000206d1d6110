#!/usr/bin/env python3
"""Draws the window and desktop icon, a film strip with two green frames, as PNG files.

Run once from this folder when the drawing changes: python3 draw_icon.py
Writes cinestrip-<size>.png for each size below. Uses only the standard library.
"""
import struct
import zlib

SIZES = (32, 48, 64, 128, 256)
SAMPLES = 4  # per axis, for smooth edges

FILM = (32, 32, 36, 255)
HOLE = (235, 235, 225, 255)
SKY = (150, 210, 255, 255)
GREEN = (0, 192, 0, 255)
SUN = (255, 214, 64, 255)


def rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def frame_colour(x, y, left, top, right, bottom, sun):
    """A small landscape: sky, a green hill, and a sun in one of the frames."""
    width = right - left
    height = bottom - top
    u = (x - left) / width
    v = (y - top) / height
    hill = 0.62 - 0.18 * (1 - (2 * u - 0.8) ** 2)
    if v >= hill:
        return GREEN
    if sun and (u - 0.72) ** 2 + (v - 0.28) ** 2 <= 0.16 ** 2:
        return SUN
    return SKY


def colour_at(x, y):
    """Colour of the point (x, y) in a 32 by 32 design space, or None when transparent."""
    if not rounded_rect(x, y, 0.5, 4.0, 31.5, 28.0, 2.0):
        return None
    for hole_left in (2.5, 7.5, 12.5, 17.5, 22.5, 27.5):
        for hole_top in (5.5, 23.5):
            if rounded_rect(x, y, hole_left, hole_top, hole_left + 2.5, hole_top + 3.0, 0.6):
                return HOLE
    for left, sun in ((2.0, True), (16.5, False)):
        if rounded_rect(x, y, left, 10.0, left + 13.5, 22.0, 0.8):
            return frame_colour(x, y, left, 10.0, left + 13.5, 22.0, sun)
    return FILM


def render(size):
    rows = []
    scale = 32.0 / size
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            totals = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    colour = colour_at(x, y)
                    if colour is None:
                        continue
                    for i in range(3):
                        totals[i] += colour[i] * colour[3]
                    totals[3] += colour[3]
            alpha = totals[3] / (SAMPLES * SAMPLES)
            if totals[3] == 0:
                row += bytes(4)
                continue
            row += bytes(round(totals[i] / totals[3]) for i in range(3)) + bytes([round(alpha)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) +
            chunk(b"IEND", b""))


def main():
    for size in SIZES:
        with open(f"cinestrip-{size}.png", "wb") as out:
            out.write(png(size, render(size)))


if __name__ == "__main__":
    main()
