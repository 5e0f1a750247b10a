#!/usr/bin/env python3
"""Draws the icon that the page installed as an app shows, from the picture
that window/icon/make_icon.py draws for the windows, at a size of its own:

    python3 make_app_icon.py MAKE_ICON_PY SIZE OUTPUT_PNG

Run at build time by CMake (web/CMakeLists.txt).
"""
import importlib.util
import sys
from pathlib import Path


def main(argv):
    found = importlib.util.spec_from_file_location("make_icon", argv[1])
    draw = importlib.util.module_from_spec(found)
    found.loader.exec_module(draw)
    Path(argv[3]).write_bytes(draw.icon_png(draw.rasterise(int(argv[2]))))


if __name__ == "__main__":
    main(sys.argv)
