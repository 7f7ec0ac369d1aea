#!/usr/bin/python3
"""Builds the icon font "iconfont.ttf" from the project's SVG glyphs (needs Debian's python3-fontforge).

    build_iconfont.py <CorIcon.qml> <glyph folder> <output .ttf>

CorIcon.qml names every icon and its private-use code point; the glyph of icon <name> is
<glyph folder>/<name>.svg, drawn on a 24 x 24 view box. Black shapes (filled or stroked) make the
glyph; white shapes are cut out of it. Every glyph fills the em box, so an icon drawn at pixel
size N covers N x N pixels and sits centred in a text item of that size. Fails when an icon has
no SVG or an SVG names no icon, so the font and CorIcon.qml cannot drift apart.
"""
import os
import re
import sys
import tempfile
import xml.etree.ElementTree as ET

import fontforge

EM = 1024
ASCENT = 896
DESCENT = EM - ASCENT
FAMILY = "iconfont"


def read_code_points(qml_path):
    text = open(qml_path, encoding="utf-8").read()
    found = re.findall(r'property\s+string\s+(icon\w+)\s*:\s*"\\u([0-9a-fA-F]{4})"', text)
    if not found:
        sys.exit(f"{qml_path}: no icon code points found")
    return {name: int(code, 16) for name, code in found}


def split_svg(svg_path, work_dir):
    """Writes the black and the white shapes of an SVG into two SVG files (white may be None)."""
    ET.register_namespace("", "http://www.w3.org/2000/svg")
    tree = ET.parse(svg_path)
    root = tree.getroot()

    def colour(element):
        paint = element.get("stroke") if element.get("fill") == "none" else element.get("fill")
        return (paint or "#000").lower()

    def keep(white):
        copy = ET.fromstring(ET.tostring(root))
        for child in list(copy):
            if (colour(child) in ("#fff", "#ffffff", "white")) != white:
                copy.remove(child)
        return copy

    paths = []
    for white in (False, True):
        part = keep(white)
        if white and len(part) == 0:
            paths.append(None)
            continue
        for child in part:  # FontForge fills what it imports: give every shape a black paint
            if child.get("fill") == "none":
                child.set("stroke", "#000")
            else:
                child.set("fill", "#000")
                if child.get("stroke"):
                    child.set("stroke", "#000")
        out = os.path.join(work_dir, ("cut_" if white else "ink_") + os.path.basename(svg_path))
        ET.ElementTree(part).write(out)
        paths.append(out)
    return paths


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    qml_path, glyph_dir, out_path = sys.argv[1:]
    code_points = read_code_points(qml_path)
    svgs = {f[:-4] for f in os.listdir(glyph_dir) if f.endswith(".svg")}
    missing = sorted(set(code_points) - svgs)
    stray = sorted(svgs - set(code_points))
    if missing or stray:
        sys.exit(f"icon names and glyph files differ: no SVG for {missing}; no icon for {stray}")

    font = fontforge.font()
    font.encoding = "UnicodeFull"
    font.em = EM
    font.ascent = ASCENT
    font.descent = DESCENT
    font.familyname = FAMILY
    font.fontname = FAMILY
    font.fullname = FAMILY
    font.copyright = "Icon glyphs of the Zorva Controller project"
    for attr, value in (("os2_typoascent", ASCENT), ("os2_typodescent", -DESCENT), ("os2_typolinegap", 0),
                        ("hhea_ascent", ASCENT), ("hhea_descent", -DESCENT), ("hhea_linegap", 0),
                        ("os2_winascent", ASCENT), ("os2_windescent", DESCENT)):
        setattr(font, attr, value)
    for attr in ("os2_typoascent_add", "os2_typodescent_add", "hhea_ascent_add", "hhea_descent_add",
                 "os2_winascent_add", "os2_windescent_add"):
        setattr(font, attr, False)

    # FontForge maps the SVG's view box onto the em box (descent to ascent), which is the
    # placement wanted: no further transform.
    with tempfile.TemporaryDirectory() as work_dir:
        for name, code in sorted(code_points.items(), key=lambda item: item[1]):
            ink, cut = split_svg(os.path.join(glyph_dir, name + ".svg"), work_dir)
            glyph = font.createChar(code, name)
            glyph.importOutlines(ink, correctdir=True)
            glyph.removeOverlap()
            if cut:
                # A cut shape is added reversed: the overlap pass (non-zero winding) makes it a hole.
                cutter = font.createChar(-1, "cut_" + name)
                cutter.importOutlines(cut, correctdir=True)
                cutter.removeOverlap()
                cutter.correctDirection()
                layer = glyph.foreground
                for contour in cutter.foreground:
                    hole = contour.dup()
                    hole.reverseDirection()
                    layer += hole
                glyph.foreground = layer
                glyph.removeOverlap()
                font.removeGlyph(cutter)
            glyph.correctDirection()
            glyph.width = EM
    font.selection.all()
    font.round()
    font.generate(out_path)


if __name__ == "__main__":
    main()
