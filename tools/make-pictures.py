#!/usr/bin/env python3
"""Draws the pictures that the program carries into resources/.

icon-48.png        48 x 48 RGB: a radio with its antenna and waves
icon-48-mask.png   48 x 48 gray: white where the icon is opaque
desktop/hicolor/NxN/apps/v7utility.png  the same icon with its transparency,
                   for the desktop, at 16, 22, 24, 32, 48, 64, 128 and 256
desktop/hicolor/scalable/apps/v7utility.svg  the same shapes as a drawing
sample.png         480 x 272 RGB: the capture canvas's placeholder

Only the standard library is used, so anyone can run it again:
    python3 tools/make-pictures.py
"""

import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
RESOURCES = ROOT / "resources"


def write_png(path, width, height, color_type, rows):
    """rows: one bytes object per row, already in the colour type's layout."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


# --- the icon -------------------------------------------------------------

def svg_colour(c):
    return "#%02x%02x%02x" % c


def rounded_rect(x0, y0, x1, y1, r):
    def svg(c):
        return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                % (x0, y0, x1 - x0, y1 - y0, r, svg_colour(c)))

    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    inside.svg = svg
    return inside


def circle(cx, cy, r):
    def inside(x, y):
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    inside.svg = lambda c: '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, svg_colour(c))
    return inside


def segment(ax, ay, bx, by, half_width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half_width ** 2
    inside.svg = lambda c: ('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" '
                            'stroke-linecap="round"/>' % (ax, ay, bx, by, svg_colour(c), 2 * half_width))
    return inside


def arc(cx, cy, r, half_width, start_deg, end_deg):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > half_width:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return start_deg <= angle <= end_deg

    def svg(c):
        # Angles count counter-clockwise with y upwards, as above.
        def point(deg):
            return cx + r * math.cos(math.radians(deg)), cy - r * math.sin(math.radians(deg))
        (sx, sy), (ex, ey) = point(start_deg), point(end_deg)
        large = 1 if end_deg - start_deg > 180 else 0
        return ('<path d="M %.3f %.3f A %g %g 0 %d 0 %.3f %.3f" fill="none" stroke="%s" stroke-width="%g"/>'
                % (sx, sy, r, r, large, ex, ey, svg_colour(c), 2 * half_width))
    inside.svg = svg
    return inside


# Later shapes lie on top of earlier ones.
ICON_SHAPES = [
    (segment(34, 19, 40, 8, 1.2), (96, 108, 120)),
    (circle(40, 8, 2.6), (224, 64, 48)),
    (arc(40, 8, 6.0, 1.0, 125, 220), (240, 160, 48)),
    (arc(40, 8, 10.0, 1.0, 130, 215), (240, 160, 48)),
    (rounded_rect(5, 18, 43, 44, 4.5), (44, 74, 106)),
    (rounded_rect(9, 22, 27, 31, 1.5), (150, 226, 196)),
    (rounded_rect(9, 35, 13, 39, 1.0), (210, 218, 226)),
    (rounded_rect(16, 35, 20, 39, 1.0), (210, 218, 226)),
    (rounded_rect(23, 35, 27, 39, 1.0), (210, 218, 226)),
    (circle(35, 31, 6.0), (26, 44, 64)),
    (circle(35, 31, 4.2), (70, 100, 130)),
    (circle(35, 31, 2.2), (26, 44, 64)),
]


ICON_UNITS = 48  # the shapes are drawn on a 48-unit square
DESKTOP_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def draw_icon(size=48, grid=4):
    colours, alphas = [], []
    unit = ICON_UNITS / size
    for py in range(size):
        for px in range(size):
            covered, total = 0, [0, 0, 0]
            for sy in range(grid):
                for sx in range(grid):
                    x = (px + (sx + 0.5) / grid) * unit
                    y = (py + (sy + 0.5) / grid) * unit
                    colour = None
                    for inside, c in ICON_SHAPES:
                        if inside(x, y):
                            colour = c
                    if colour:
                        covered += 1
                        total = [t + c for t, c in zip(total, colour)]
            if covered:
                colours.append(tuple(round(t / covered) for t in total))
            else:
                colours.append((255, 255, 255))
            alphas.append(round(255 * covered / (grid * grid)))
    return colours, alphas


def icon_svg():
    shapes = "\n".join("  " + inside.svg(c) for inside, c in ICON_SHAPES)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">\n'
            + shapes + "\n</svg>\n")


# --- the placeholder --------------------------------------------------------

# 5 x 9 cells, rows from the top; row 6 is the base line.
GLYPHS = {
    "N": ["#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "g": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "c": [".....", ".....", ".###.", "#...#", "#....", "#...#", ".###."],
    "p": [".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."],
    "t": [".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "d": ["....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"],
    " ": [],
}


def draw_sample(width=480, height=272, text="No image captured", scale=3):
    top, bottom = 118, 70
    pixels = []
    for y in range(height):
        level = round(top + (bottom - top) * y / (height - 1))
        pixels.append([(level, level, level)] * width)
    for x in range(width):
        pixels[0][x] = pixels[height - 1][x] = (150, 150, 150)
    for y in range(height):
        pixels[y][0] = pixels[y][width - 1] = (150, 150, 150)

    advance = 6 * scale
    left = (width - (len(text) * advance - scale)) // 2
    base = (height - 7 * scale) // 2

    def stamp(dx, dy, colour):
        for k, ch in enumerate(text):
            for row, bits in enumerate(GLYPHS[ch]):
                for col, bit in enumerate(bits):
                    if bit != "#":
                        continue
                    for yy in range(scale):
                        for xx in range(scale):
                            x = left + k * advance + col * scale + xx + dx
                            y = base + row * scale + yy + dy
                            pixels[y][x] = colour

    stamp(2, 2, (48, 48, 48))
    stamp(0, 0, (226, 226, 226))
    return pixels


def main():
    colours, alphas = draw_icon()
    size = 48
    write_png(RESOURCES / "icon-48.png", size, size, 2,
              [bytes(v for c in colours[y * size:(y + 1) * size] for v in c) for y in range(size)])
    write_png(RESOURCES / "icon-48-mask.png", size, size, 0,
              [bytes(alphas[y * size:(y + 1) * size]) for y in range(size)])
    hicolor = RESOURCES / "desktop" / "hicolor"
    for size in DESKTOP_SIZES:
        colours, alphas = draw_icon(size, grid=4 if size <= 64 else 3)
        write_png(hicolor / ("%dx%d" % (size, size)) / "apps" / "v7utility.png", size, size, 6,
                  [bytes(v for c, a in zip(colours[y * size:(y + 1) * size], alphas[y * size:(y + 1) * size])
                         for v in (*c, a)) for y in range(size)])
    svg = hicolor / "scalable" / "apps" / "v7utility.svg"
    svg.parent.mkdir(parents=True, exist_ok=True)
    svg.write_text(icon_svg())

    sample = draw_sample()
    write_png(RESOURCES / "sample.png", 480, 272, 2,
              [bytes(v for c in row for v in c) for row in sample])


if __name__ == "__main__":
    main()
