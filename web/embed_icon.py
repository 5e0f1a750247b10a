#!/usr/bin/env python3
"""Puts the window's icon into the page's form, so that the page stays one
file: the PNG, as a data: URL, in place of @TABLORA_ICON@.

    python3 embed_icon.py SHELL_HTML ICON_PNG OUTPUT_HTML

Run at build time by CMake (web/CMakeLists.txt).
"""
import base64
import sys
from pathlib import Path


def main(argv):
    shell, icon, output = (Path(arg) for arg in argv[1:4])
    url = "data:image/png;base64," + base64.b64encode(icon.read_bytes()).decode("ascii")
    text = shell.read_text(encoding="utf-8")
    if text.count("@TABLORA_ICON@") != 1:
        sys.exit(f"{shell}: expected @TABLORA_ICON@ once")
    output.write_text(text.replace("@TABLORA_ICON@", url), encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv)
