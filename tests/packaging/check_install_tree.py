"""`cmake --install` puts exactly the expected files, with sound permissions,
into a scratch prefix; the icons are the sizes their folders name; the
systemd user units (the program's, and the path unit that starts it again
when ~/url.txt changes, with its oneshot) pass `systemd-analyze verify` and the session entry
`desktop-file-validate`, each naming the files installed beside it (and the
entry the application's icon); the build's uninstall target removes them."""

import configparser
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
        "share/xscreensaver/config/lumenpane.xml": (0o644, "saver"),
        "libexec/lumenpane/saver_lumenpane": (0o755, "script"),
        "libexec/lumenpane/lumenpane-session": (0o755, "script"),
        "share/xsessions/lumenpane.desktop": (0o644, "session"),
        "lib/systemd/user/lumenpane.service": (0o644, "unit"),
        "lib/systemd/user/lumenpane-url.path": (0o644, "path unit"),
        "lib/systemd/user/lumenpane-url.service": (0o644, "restart unit"),
    }
    for size in icon_sizes:
        files[f"share/icons/hicolor/{size}x{size}/apps/{app_id}.png"] = (0o644, f"png {size}")
    return files


def complaints(command, env=None):
    """What `command` says, when it fails or says anything at all."""
    result = subprocess.run(command, capture_output=True, text=True, check=False, env=env)
    said = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or said:
        return f"{command[0]} exited {result.returncode}: {said}"
    return None


def read_entries(path, group):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path)
    return dict(parser[group]) if parser.has_section(group) else {}


def installed_program(prefix, command, expected):
    program = command.split()[0] if command else ""
    if program != os.path.join(prefix, expected):
        return f"runs {program!r}, not the installed {expected}"
    if not os.access(program, os.X_OK):
        return f"{program} is not an installed program"
    return None


def verify_problem(path, prefix):
    with tempfile.TemporaryDirectory() as runtime:
        # The unit's man page is looked up among the installed ones.
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, MANPATH=os.path.join(prefix, "share/man"))
        return complaints(["systemd-analyze", "--user", "verify", path], env)


def path_unit_problem(path, prefix):
    problem = verify_problem(path, prefix)
    if problem:
        return problem
    watched = read_entries(path, "Path").get("PathChanged")
    if watched != "%h/url.txt":
        return f"watches {watched!r}, not %h/url.txt"
    if read_entries(path, "Install").get("WantedBy") != "graphical-session.target":
        return "not wanted by the graphical session"
    return None


def restart_unit_problem(path, prefix):
    problem = verify_problem(path, prefix)
    if problem:
        return problem
    service = read_entries(path, "Service")
    wanted = (service.get("Type"), service.get("ExecStart"))
    if wanted != ("oneshot", "/usr/bin/systemctl --user try-restart lumenpane.service"):
        return f"runs {wanted!r}, not a oneshot that restarts lumenpane.service if it runs"
    return None


def unit_problem(path, prefix):
    problem = verify_problem(path, prefix)
    if problem:
        return problem
    unit, service = read_entries(path, "Unit"), read_entries(path, "Service")
    install = read_entries(path, "Install")
    wanted = {
        "part of the graphical session": "graphical-session.target" in unit.get("PartOf", ""),
        "wanted by the graphical session": install.get("WantedBy") == "graphical-session.target",
        "run in the home folder": service.get("WorkingDirectory") == "~",
        "restarted on failure": service.get("Restart") == "on-failure",
        "ready when the program says so": service.get("Type") == "notify",
        "watched by systemd's watchdog": service.get("WatchdogSec") == "30",
        "enabled with its path unit": install.get("Also") == "lumenpane-url.path",
    }
    missing = [what for what, holds in wanted.items() if not holds]
    if missing:
        return "not " + ", ".join(missing)
    return installed_program(prefix, service.get("ExecStart", ""), "bin/lumenpane")


def session_problem(path, prefix, app_id):
    problem = complaints(["desktop-file-validate", path])
    if problem:
        return problem
    entry = read_entries(path, "Desktop Entry")
    # Validators accept an empty Icon=; a display manager then shows none.
    if entry.get("Icon") != app_id:
        return f"Icon={entry.get('Icon', '')}, not the application's icon {app_id}"
    return (installed_program(prefix, entry.get("Exec", ""), "libexec/lumenpane/lumenpane-session")
            or installed_program(prefix, entry.get("TryExec", ""), "bin/lumenpane"))


def saver_problem(data):
    root = ElementTree.fromstring(data)
    command = root.find("command")
    arguments = command.get("arg") if command is not None else None
    made = f"{root.get('name')} {arguments}"
    if root.tag != "screensaver" or made != "lumenpane -root":
        return f"xscreensaver would run {made!r} (from <{root.tag}>), not 'lumenpane -root'"
    return None


def content_problem(path, kind, prefix, app_id):
    if kind == "unit":
        return unit_problem(path, prefix)
    if kind == "path unit":
        return path_unit_problem(path, prefix)
    if kind == "restart unit":
        return restart_unit_problem(path, prefix)
    if kind == "session":
        return session_problem(path, prefix, app_id)
    with open(path, "rb") as file:
        data = file.read()
    if kind == "saver":
        return saver_problem(data)
    if kind == "script":
        if not data.startswith(b"#!/bin/sh\n"):
            return "not a /bin/sh script"
        return complaints(["sh", "-n", path])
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


def uninstall_problems(cmake, build_dir, prefix, expected):
    """The build's list of installed files names each, and its uninstall
    target removes them all."""
    problems = []
    with open(os.path.join(build_dir, "installed_files.txt")) as file:
        listed = sorted(os.path.relpath(line, prefix) for line in file.read().splitlines())
    if listed != sorted(expected):
        problems.append(f"installed_files.txt lists {listed}")
    result = subprocess.run([cmake, "--build", build_dir, "--target", "uninstall"],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        problems.append(f"the uninstall target failed: {result.stdout}{result.stderr}")
    left = [os.path.relpath(os.path.join(folder, name), prefix)
            for folder, _, names in os.walk(prefix) for name in names]
    if left:
        problems.append(f"left after the uninstall target: {sorted(left)}")
    return problems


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
            problem = content_problem(full, kind, prefix, app_id)
            if problem:
                failures.append(f"{path}: {problem}")
        failures += uninstall_problems(cmake, build_dir, prefix, expected)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(expected)} files expected; {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
