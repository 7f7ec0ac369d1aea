#!/usr/bin/env python3
"""Draws the settings window's pictures as SVG and renders them to the PNG files of images/.

    tools/artwork/make_settings_artwork.py

- images/audio_mode/<pattern>.png and <pattern>_disable.png: the five microphone pick-up
  patterns of the audio page (omnidirectional, cardioid, super-cardioid, figure-8, stereo) as
  polar plots, pick-up direction up; 96 x 96 pixels, shown at 48 x 48.

The SVG sources are written next to this script (svg/); render_png.cpp renders them with Qt's
SVG image plugin (built on the fly with g++ and pkg-config Qt6Gui).
"""
import math
import pathlib
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
SVG_DIR = HERE / "svg"

BRAND = "#12E080"
LIGHT = "#EBEBEB"
GREY = "#646464"


def polar_path(radius, cx, cy, scale, steps=180):
    """A closed path of r = radius(theta), theta from the top, clockwise."""
    points = []
    for i in range(steps + 1):
        t = 2 * math.pi * i / steps
        r = abs(radius(t)) * scale
        points.append((cx + r * math.sin(t), cy - r * math.cos(t)))
    d = "M {:.2f} {:.2f} ".format(*points[0])
    d += " ".join("L {:.2f} {:.2f}".format(x, y) for x, y in points[1:])
    return d + " Z"


PATTERNS = {
    "omnidirectional": [lambda t: 1.0],
    "heart": [lambda t: 0.5 + 0.5 * math.cos(t)],
    "super_heart": [lambda t: 0.37 + 0.63 * math.cos(t)],
    "digital": [lambda t: math.cos(t)],
    "stereo": [lambda t: 0.5 + 0.5 * math.cos(t - math.pi / 4), lambda t: 0.5 + 0.5 * math.cos(t + math.pi / 4)],
}


def pattern_svg(lobes, enabled):
    accent = BRAND if enabled else GREY
    ink = LIGHT if enabled else GREY
    fill_opacity = 0.22 if enabled else 0.12
    c, scale = 48, 34
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">',
        # Guide rings and axes of the polar plot.
        f'<circle cx="{c}" cy="{c}" r="{scale}" fill="none" stroke="{ink}" stroke-opacity="0.22" stroke-width="1.5"/>',
        f'<circle cx="{c}" cy="{c}" r="{scale / 2}" fill="none" stroke="{ink}" stroke-opacity="0.16" stroke-width="1.2"/>',
        f'<path d="M {c} {c - scale - 4} L {c} {c + scale + 4} M {c - scale - 4} {c} L {c + scale + 4} {c}" '
        f'stroke="{ink}" stroke-opacity="0.16" stroke-width="1.2"/>',
    ]
    for radius in lobes:
        d = polar_path(radius, c, c, scale)
        parts.append(f'<path d="{d}" fill="{accent}" fill-opacity="{fill_opacity}" stroke="{accent}" '
                     f'stroke-width="3" stroke-linejoin="round"/>')
    # The microphone at the centre.
    parts.append(f'<rect x="{c - 4}" y="{c - 7}" width="8" height="11" rx="4" fill="{ink}"/>')
    parts.append(f'<path d="M {c - 6.5} {c + 1} Q {c - 6.5} {c + 8} {c} {c + 8} Q {c + 6.5} {c + 8} {c + 6.5} {c + 1}" '
                 f'fill="none" stroke="{ink}" stroke-width="1.8" stroke-linecap="round"/>')
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


def main():
    SVG_DIR.mkdir(exist_ok=True)
    jobs = []
    for name, lobes in PATTERNS.items():
        for enabled, suffix in ((True, ""), (False, "_disable")):
            svg = SVG_DIR / f"{name}{suffix}.svg"
            svg.write_text(pattern_svg(lobes, enabled))
            jobs.append((svg, ROOT / "images" / "audio_mode" / f"{name}{suffix}.png", 96))

    with tempfile.TemporaryDirectory() as tmp:
        tool = pathlib.Path(tmp) / "render_png"
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Gui"], check=True, capture_output=True,
                               text=True).stdout.split()
        subprocess.run(["g++", "-std=c++17", "-fPIC", str(HERE / "render_png.cpp"), "-o", str(tool), *flags], check=True)
        for svg, png, size in jobs:
            png.parent.mkdir(parents=True, exist_ok=True)
            subprocess.run([str(tool), str(svg), str(png), str(size), str(size)], check=True,
                           env={"QT_QPA_PLATFORM": "offscreen"})
            print(png.relative_to(ROOT))


if __name__ == "__main__":
    main()
