#!/usr/bin/env python3
"""Packs PNG files into an Apple icon file (.icns) whose entries hold the PNGs as they are.

Use: make_icns.py <out.icns> <png 128> <png 256> <png 512>
The application's window icon images/kov_mac.icns is made this way from
packaging/icons/com.corvane.Zorvacontroller.svg (rendered with render_svg.cpp).
"""
import struct
import sys

# Entry types of PNG payloads: 128, 256 and 512 pixels square.
TYPES = [b"ic07", b"ic08", b"ic09"]


def main():
    if len(sys.argv) != 2 + len(TYPES):
        sys.exit(__doc__)
    entries = b""
    for kind, path in zip(TYPES, sys.argv[2:]):
        with open(path, "rb") as f:
            data = f.read()
        if not data.startswith(b"\x89PNG\r\n\x1a\n"):
            sys.exit(f"{path} is not a PNG file")
        entries += kind + struct.pack(">I", 8 + len(data)) + data
    with open(sys.argv[1], "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(entries)) + entries)


if __name__ == "__main__":
    main()
