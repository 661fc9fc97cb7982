#!/usr/bin/env python3
"""Each folder of src/ includes only what its layer may: the toolkit, the
engine and X11 stay inside src/platform/, and platform's own folders call each
other one way (display, then components, then web). Usage: check_layering.py
SOURCE_DIR"""
import pathlib
import re
import sys

TOOLKIT = ("gtk/", "gdk/", "webkit2/", "X11/", "cairo", "pango/", "fontconfig/")
GLIB = ("glib", "gio/")

# folder (relative to src/), its files' includes that are refused, and why.
RULES = [
    ("core", TOOLKIT + GLIB + ("system/", "platform/"), "pure logic: the standard library only"),
    ("system", TOOLKIT + ("platform/",), "POSIX and GLib only"),
    ("platform/display", ("platform/components/", "platform/web/"), "below the component library"),
    ("platform/components", ("platform/web/",), "below the web engine's folder"),
    (".", TOOLKIT + GLIB, "the program's own code reaches the toolkit through src/platform/"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)


def files_of(src, folder):
    base = src / folder
    if folder == ".":
        return sorted(p for p in base.iterdir() if p.suffix in (".cpp", ".h"))
    return sorted(p for p in base.rglob("*") if p.suffix in (".cpp", ".h"))


def main():
    src = pathlib.Path(sys.argv[1], "src")
    faults = 0
    checked = 0
    for folder, refused, why in RULES:
        for path in files_of(src, folder):
            checked += 1
            for name in INCLUDE.findall(path.read_text()):
                if name.startswith(refused):
                    faults += 1
                    print(f"{path.relative_to(src.parent)}: includes <{name}> ({folder}: {why})")
    print(f"{checked} files checked, {faults} refused includes")
    return 1 if faults or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
