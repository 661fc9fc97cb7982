"""The Debian package's control fields and files are what Debian expects."""

import argparse
import gzip
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile

EXEC_MODE, FILE_MODE, DIR_MODE = "-rwxr-xr-x", "-rw-r--r--", "drwxr-xr-x"


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def elf_sections(path):
    """The names of an ELF file's sections."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    order = "<" if data[5] == 1 else ">"
    if data[4] == 2:  # 64-bit
        (table_at,) = struct.unpack_from(order + "Q", data, 0x28)
        entry_size, count, names_index = struct.unpack_from(order + "HHH", data, 0x3A)
        header = order + "IIQQQQ"  # name, type, flags, address, offset, size
    else:
        (table_at,) = struct.unpack_from(order + "I", data, 0x20)
        entry_size, count, names_index = struct.unpack_from(order + "HHH", data, 0x2E)
        header = order + "IIIIII"
    headers = [struct.unpack_from(header, data, table_at + i * entry_size) for i in range(count)]
    names_at = headers[names_index][4]
    return [data[names_at + h[0]:data.index(b"\0", names_at + h[0])].decode() for h in headers]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("deb")
    for name in ("version", "app-id", "homepage", "man-page", "icon-sizes", "dbgsym"):
        parser.add_argument("--" + name, required=True)
    a = parser.parse_args()
    failures = []

    def check(what, found, expected):
        if found != expected:
            failures.append(f"{what}: {found!r}, expected {expected!r}")

    fields = {name: run("dpkg-deb", "-f", a.deb, name).strip() for name in (
        "Package", "Version", "Architecture", "Maintainer", "Section", "Priority",
        "Homepage", "Recommends", "Depends", "Description")}
    for name, expected in [
        ("Package", "lumenpane"),
        ("Version", a.version),
        ("Architecture", run("dpkg", "--print-architecture").strip()),
        ("Maintainer", "Lumenpane developers <dev@lumenpane.org>"),
        ("Section", "web"),
        ("Priority", "optional"),
        ("Homepage", a.homepage),
        ("Recommends", "fonts-wine, fonts-noto-color-emoji"),
    ]:
        check(f"field {name}", fields[name], expected)
    depends = {re.split(r"[ (]", item.strip())[0] for item in fields["Depends"].split(",")}
    # The packages of the libraries built against, as this release names
    # them (Debian 13 renamed some for its 64-bit time_t: libgtk-3-0t64).
    for library in ("libc.so.6", "libgtk-3.so.0", "libwebkit2gtk-4.1.so.0", "libsystemd.so.0"):
        found = run("dpkg-query", "-S", "*/" + library).splitlines()
        owners = {line.split(":")[0] for line in found}
        check(f"Depends names one of {sorted(owners)} (found by dpkg-shlibdeps)",
              bool(owners & depends), True)
    # From Adwaita 46 on (Debian 13) the error boxes' full-colour icon is in
    # a package of its own.
    adwaita = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "adwaita-icon-theme"],
                             capture_output=True, text=True, check=False).stdout
    legacy = int(re.match(r"[0-9]*", adwaita).group() or 0) >= 46
    check("Depends names adwaita-icon-theme-legacy (the error icon) with Adwaita 46 on",
          "adwaita-icon-theme-legacy" in depends, legacy)
    for tool in ("bubblewrap", "xdg-dbus-proxy"):
        check(f"Depends names {tool} (the web page's sandbox)", tool in depends, True)
    check("Depends names x11-xserver-utils (the kiosk session's xset)",
          "x11-xserver-utils" in depends, True)
    summary, _, long_text = fields["Description"].partition("\n")
    check("a summary of at most 80 characters", 0 < len(summary) <= 80, True)
    check("a long description of several lines", long_text.count("\n") >= 2, True)

    app = a.app_id
    expected = {
        "usr/bin/lumenpane": EXEC_MODE,
        f"usr/share/applications/{app}.desktop": FILE_MODE,
        f"usr/share/metainfo/{app}.metainfo.xml": FILE_MODE,
        "usr/share/man/man1/lumenpane.1.gz": FILE_MODE,
        "usr/share/doc/lumenpane/copyright": FILE_MODE,
        "usr/share/doc/lumenpane/changelog.gz": FILE_MODE,
        f"usr/share/icons/hicolor/scalable/apps/{app}.svg": FILE_MODE,
        "usr/share/xscreensaver/config/lumenpane.xml": FILE_MODE,
        "usr/libexec/lumenpane/saver_lumenpane": EXEC_MODE,
        "usr/libexec/lumenpane/lumenpane-session": EXEC_MODE,
        "usr/share/xsessions/lumenpane.desktop": FILE_MODE,
        "usr/lib/systemd/user/lumenpane.service": FILE_MODE,
        "usr/lib/systemd/user/lumenpane-url.path": FILE_MODE,
        "usr/lib/systemd/user/lumenpane-url.service": FILE_MODE,
    }
    for size in a.icon_sizes.split(","):
        expected[f"usr/share/icons/hicolor/{size}x{size}/apps/{app}.png"] = FILE_MODE
    listed = {}
    for line in run("dpkg-deb", "-c", a.deb).splitlines():
        mode, owner, _, _, _, path = line.split(None, 5)
        path = path.removeprefix("./").rstrip("/")
        check(f"owner of /{path}", owner, "root/root")
        if mode.startswith("d"):
            check(f"mode of folder /{path}", mode, DIR_MODE)
        else:
            listed[path] = mode
    check("the package's files", sorted(listed), sorted(expected))
    for path, mode in expected.items():
        if path in listed:
            check(f"mode of /{path}", listed[path], mode)

    with tempfile.TemporaryDirectory() as root:
        run("dpkg-deb", "-x", a.deb, root)
        run("dpkg-deb", "-e", a.deb, os.path.join(root, "DEBIAN"))
        sections = elf_sections(os.path.join(root, "usr/bin/lumenpane"))
        for section in (".symtab", ".debug_info", ".comment"):
            check(f"program stripped of {section}", section in sections, False)
        for path in ("usr/share/man/man1/lumenpane.1.gz", "usr/share/doc/lumenpane/changelog.gz"):
            with open(os.path.join(root, path), "rb") as file:
                head = file.read(10)
            # No file name (flag 0x08) and no time stamp: a reproducible file.
            check(f"/{path} without name or time stamp",
                  (head[3] & 0x08, head[4:8]), (0, b"\0\0\0\0"))
        with gzip.open(os.path.join(root, "usr/share/man/man1/lumenpane.1.gz")) as file:
            with open(a.man_page, "rb") as page:
                check("the packed man page is the built one", file.read() == page.read(), True)
        with gzip.open(os.path.join(root, "usr/share/doc/lumenpane/changelog.gz"), "rt") as file:
            check("changelog's first line", file.readline().strip(),
                  f"lumenpane ({a.version}) unstable; urgency=medium")
        with open(os.path.join(root, "usr/share/doc/lumenpane/copyright")) as file:
            check("copyright in the machine-readable format", file.readline().startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/"), True)
        # The session entry and the unit name the package's own paths.
        for path, line in [
            ("usr/share/xsessions/lumenpane.desktop",
             "Exec=/usr/libexec/lumenpane/lumenpane-session"),
            ("usr/share/xsessions/lumenpane.desktop", f"Icon={app}"),
            ("usr/lib/systemd/user/lumenpane.service", "ExecStart=/usr/bin/lumenpane kiosk"),
            ("usr/lib/systemd/user/lumenpane.service", "Type=notify"),
            ("usr/lib/systemd/user/lumenpane-url.path", "PathChanged=%h/url.txt"),
        ]:
            with open(os.path.join(root, path)) as file:
                check(f"/{path} holds {line!r}", line in file.read().splitlines(), True)
        # Installing enables no unit for every user: whoever wants one enables it.
        scripts = ""
        for script in ("preinst", "postinst", "prerm", "postrm"):
            if os.path.exists(os.path.join(root, "DEBIAN", script)):
                with open(os.path.join(root, "DEBIAN", script)) as file:
                    scripts += file.read()
        # (debhelper's --no-enable: a unit is enabled again on an upgrade only
        # where the package had enabled it, which it never does.)
        check("user units enabled only where the package had enabled them",
              scripts.count("deb-systemd-helper --user enable"),
              scripts.count("deb-systemd-helper --user debian-installed"))
        # The debug symbols' package holds the program's, by its build id.
        notes = run("readelf", "-n", os.path.join(root, "usr/bin/lumenpane"))
        build_id = re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)
        check("lumenpane-dbgsym's Package", run("dpkg-deb", "-f", a.dbgsym, "Package").strip(),
              "lumenpane-dbgsym")
        check("lumenpane-dbgsym's Depends", run("dpkg-deb", "-f", a.dbgsym, "Depends").strip(),
              f"lumenpane (= {a.version})")
        debug_file = f"./usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug"
        check(f"lumenpane-dbgsym holds {debug_file}",
              debug_file in run("dpkg-deb", "-c", a.dbgsym), True)
        with open(os.path.join(root, "DEBIAN/md5sums")) as file:
            sums = dict(reversed(line.split(None, 1)) for line in file.read().splitlines())
        check("files in md5sums", sorted(sums), sorted(expected))
        for path, digest in sums.items():
            with open(os.path.join(root, path), "rb") as file:
                check(f"md5sum of /{path}", hashlib.md5(file.read()).hexdigest(), digest)

    for failure in failures:
        print("FAIL:", failure)
    print(f"{os.path.basename(a.deb)}: {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
