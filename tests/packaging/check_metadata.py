"""The menu entry, AppStream metadata, man page and Debian changelog agree
with the build's id, version, date and address, and nothing was left
unconfigured in them."""

import argparse
import configparser
import datetime
import re
import sys
import xml.etree.ElementTree as ElementTree


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def text_of(root, path, attribute=None):
    node = root.find(path)
    if node is None:
        return None
    return node.get(attribute) if attribute else (node.text or "").strip()


def main():
    parser = argparse.ArgumentParser()
    for name in ("app-id", "version", "release-date", "homepage", "executable", "desktop",
                 "metainfo", "man-page", "changelog", "maintainer"):
        parser.add_argument("--" + name, required=True)
    a = parser.parse_args()

    entry = desktop_entry(a.desktop)
    info = ElementTree.parse(a.metainfo).getroot()
    with open(a.man_page, encoding="utf-8") as file:
        man_title = file.readline()
    with open(a.changelog, encoding="utf-8") as file:
        changelog = file.read()
    exec_words = entry.get("Exec", "").split()

    checks = [
        # (what, found, expected)
        ("desktop entry file name", a.desktop.rsplit("/", 1)[-1], a.app_id + ".desktop"),
        ("desktop Type", entry.get("Type"), "Application"),
        ("desktop Icon", entry.get("Icon"), a.app_id),
        ("desktop StartupWMClass", entry.get("StartupWMClass"), a.app_id),
        ("desktop Terminal", entry.get("Terminal"), "false"),
        ("desktop Exec's program", exec_words[-1].strip('"') if exec_words else None,
         a.executable),
        ("metainfo file name", a.metainfo.rsplit("/", 1)[-1], a.app_id + ".metainfo.xml"),
        ("metainfo type", info.get("type"), "desktop-application"),
        ("metainfo id", text_of(info, "id"), a.app_id),
        ("metainfo launchable", text_of(info, "launchable[@type='desktop-id']"),
         a.app_id + ".desktop"),
        ("metainfo homepage", text_of(info, "url[@type='homepage']"), a.homepage),
        ("metainfo binary", text_of(info, "provides/binary"), a.executable),
        ("metainfo release", text_of(info, "releases/release", "version"), a.version),
        ("metainfo release date", text_of(info, "releases/release", "date"), a.release_date),
        ("metainfo screenshot caption", bool(text_of(info, "screenshots/screenshot/caption")),
         True),
        ("man page version", f'"Lumenpane {a.version}"' in man_title, True),
        ("man page date", f'"{a.release_date}"' in man_title, True),
        ("changelog version", changelog.split("\n", 1)[0],
         f"lumenpane ({a.version}) unstable; urgency=medium"),
        ("changelog trailer", changelog.rstrip("\n").rsplit("\n", 1)[-1],
         f" -- {a.maintainer}  " + datetime.date.fromisoformat(a.release_date).strftime(
             "%a, %d %b %Y 00:00:00 +0000")),
    ]
    for path in (a.desktop, a.metainfo, a.man_page, a.changelog):
        with open(path, encoding="utf-8") as file:
            left = re.findall(r"@[A-Za-z_]+@", file.read())
        checks.append((f"placeholders left in {path.rsplit('/', 1)[-1]}", left, []))

    failed = 0
    for what, found, expected in checks:
        if found != expected:
            failed += 1
            print(f"FAIL: {what}: {found!r}, expected {expected!r}")
    print(f"{len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
