"""`cmake --install` puts exactly the expected files, with sound permissions,
into a scratch prefix; the icons are the sizes their folders name."""

import os
import stat
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import pngfile


def expected_files(app_id, icon_sizes):
    """{path under the prefix: (mode, what its content must be)}"""
    files = {
        "bin/lumenpane": (0o755, "elf"),
        f"share/applications/{app_id}.desktop": (0o644, "desktop"),
        f"share/metainfo/{app_id}.metainfo.xml": (0o644, "xml"),
        "share/man/man1/lumenpane.1": (0o644, "roff"),
        f"share/icons/hicolor/scalable/apps/{app_id}.svg": (0o644, "svg"),
    }
    for size in icon_sizes:
        files[f"share/icons/hicolor/{size}x{size}/apps/{app_id}.png"] = (0o644, f"png {size}")
    return files


def content_problem(path, kind):
    with open(path, "rb") as file:
        data = file.read()
    if kind == "elf":
        return None if data.startswith(b"\x7fELF") else "not an ELF program"
    if kind == "desktop":
        return None if data.startswith(b"[Desktop Entry]") else "no [Desktop Entry] group"
    if kind == "roff":
        return None if data.startswith(b".TH ") else "no .TH title line"
    if kind in ("xml", "svg"):
        try:
            root = ElementTree.fromstring(data)
        except ElementTree.ParseError as error:
            return f"not well-formed XML: {error}"
        if kind == "svg" and root.tag != "{http://www.w3.org/2000/svg}svg":
            return f"the root element is {root.tag}, not an SVG one"
        return None
    size = int(kind.split()[1])
    width, height, depth, colour, _ = pngfile.header(data)
    if (width, height) != (size, size):
        return f"{width}x{height}, not {size}x{size}"
    if (depth, colour) != (8, pngfile.RGBA):
        return f"not 32-bit RGBA (bit depth {depth}, colour type {colour})"
    return None


def main(cmake, build_dir, app_id, icon_sizes):
    expected = expected_files(app_id, icon_sizes.split(","))
    failures = []
    with tempfile.TemporaryDirectory() as prefix:
        result = subprocess.run([cmake, "--install", build_dir, "--prefix", prefix],
                                capture_output=True, text=True, check=False)
        if result.returncode != 0:
            print(f"FAIL: cmake --install: {result.stderr.strip()}")
            return 1
        found = set()
        for folder, dirs, names in os.walk(prefix):
            for name in dirs:
                mode = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
                if mode != 0o755:
                    failures.append(f"folder {os.path.relpath(os.path.join(folder, name), prefix)}"
                                    f" has mode {mode:o}, not 755")
            found.update(os.path.relpath(os.path.join(folder, name), prefix) for name in names)
        for path in sorted(found - set(expected)):
            failures.append(f"unexpected file {path}")
        for path, (mode, kind) in sorted(expected.items()):
            full = os.path.join(prefix, path)
            if path not in found:
                failures.append(f"missing {path}")
                continue
            actual = stat.S_IMODE(os.lstat(full).st_mode)
            if actual != mode:
                failures.append(f"{path} has mode {actual:o}, not {mode:o}")
            problem = content_problem(full, kind)
            if problem:
                failures.append(f"{path}: {problem}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(expected)} files expected; {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
