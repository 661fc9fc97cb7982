"""Installs the Debian package with apt-get, shows a local page with the
installed program under Xvfb, checks the window's icons, and purges the
package again, with every package that its install brought in, so that the
machine is left as it was found, also when a check fails. apt-get waits for
another package manager's lock (as dev.sh does). A run that was killed
before it could clean up left a note of what it installed: the next run
purges that first. Needs root; skips (exit 77) without it, or when a
lumenpane that this test did not install is on the machine.
"""

import argparse
import fcntl
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time

import pngfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import xdisplay  # noqa: E402

SKIP = 77
PROGRAM = "/usr/bin/lumenpane"
WINDOW_TIMEOUT = 60
EXIT_TIMEOUT = 20
# Points of the screen away from the help box in the middle.
SAMPLE_POINTS = [(20, 20), (780, 580)]
# How long apt-get waits for another package manager's lock, as in dev.sh.
APT_LOCK_TIMEOUT = 600
# What this test installed, while it is installed: a run killed midway (by
# its time limit) leaves it for the next run to purge.
NOTE = "/var/tmp/lumenpane-package-test.json"
# Held for the whole run: one run at a time on the machine, from any checkout.
LOCK = "/var/tmp/lumenpane-package-test.lock"


def apt_get(*arguments, cwd=None):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    result = subprocess.run(["apt-get", "-y", "-q", "-o", f"DPkg::Lock::Timeout={APT_LOCK_TIMEOUT}",
                             *arguments], cwd=cwd, env=env,
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise RuntimeError(f"apt-get {' '.join(arguments)}: {result.stdout}{result.stderr}")
    return result.stdout


def new_packages(said):
    """The packages that apt-get's words `said` name as newly installed."""
    names, listing = [], False
    for line in said.splitlines():
        if line.startswith("The following NEW packages will be installed"):
            listing = True
        elif listing and line.startswith(" "):
            names += [name.rstrip("*") for name in line.split()]
        else:
            listing = False
    return set(names)


def installed_packages():
    """Every package dpkg knows of that is not gone without trace."""
    result = subprocess.run(["dpkg-query", "-W", "-f=${binary:Package} ${db:Status-Status}\n"],
                            capture_output=True, text=True, check=True)
    return {name for name, status in (line.split() for line in result.stdout.splitlines())
            if status != "not-installed"}


def purge(packages):
    if packages:
        apt_get("purge", *sorted(packages))


def write_note(packages):
    with open(NOTE, "w", encoding="utf-8") as file:
        json.dump({"pid": os.getpid(), "packages": sorted(packages)}, file)


def wait_for_other_runs():
    """Takes the lock that every run holds (another checkout's suite may run
    this test too), waiting as apt-get waits for its own. Returns the open
    lock file, which holds the lock for as long as it stays open (the caller
    keeps it until the process ends: closed, even by the garbage collector,
    it lets the next run in), or None with why not, if the wait was too long."""
    lock = open(LOCK, "a", encoding="utf-8")
    deadline, said = time.monotonic() + APT_LOCK_TIMEOUT, False
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock, None
        except BlockingIOError:
            if time.monotonic() > deadline:
                lock.close()
                return None, f"another run of this test held {LOCK} for {APT_LOCK_TIMEOUT} s"
            if not said:
                print("waiting for another run of this test to end...", flush=True)
                said = True
            time.sleep(2)


def purge_left_by_killed_run():
    """A run killed before it cleaned up left a note of what it installed."""
    if not os.path.exists(NOTE):
        return
    with open(NOTE, encoding="utf-8") as file:
        left = set(json.load(file)["packages"]) & installed_packages()
    print(f"purging what a killed run left: {' '.join(sorted(left)) or 'nothing'}")
    purge(left)
    os.remove(NOTE)


def package_status():
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "lumenpane"],
                            capture_output=True, text=True, check=False)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


def why_skip():
    if os.geteuid() != 0:
        return "installing a package needs root; run this test as root (CI does)"
    status = package_status()
    if status != "not-installed":
        return (f"a lumenpane package is on this machine already ({status}); "
                "remove it (apt-get remove lumenpane) and run the test again")
    if os.path.exists(PROGRAM):
        return f"{PROGRAM} exists outside any package; remove it and run the test again"
    return None


def write_page(folder, colour):
    """A page of one colour, and url.txt naming it; later lines are ignored."""
    page = os.path.join(folder, "page.html")
    with open(page, "w", encoding="utf-8") as file:
        file.write(f'<!DOCTYPE html><html><body style="margin:0;background:#{colour:06x}">'
                   "</body></html>\n")
    with open(os.path.join(folder, "url.txt"), "wb") as file:
        file.write(f"file://{page}\r\nhttp://127.0.0.1:9/not-this-one\r\n".encode())


def start_in_folder(x, app_id, work, colour):
    """The installed program itself, started in a folder holding url.txt."""
    write_page(work, colour)
    process = subprocess.Popen([PROGRAM], cwd=work, env=x.env(HOME=work),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    return process


def start_from_menu(x, app_id, work, colour):
    """The installed menu entry, launched from elsewhere: it must read ~/url.txt."""
    home = os.path.join(work, "home")
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(home)
    os.makedirs(elsewhere)
    write_page(home, colour)
    write_page(elsewhere, colour ^ 0xFFFFFF)  # the wrong page, if it is read
    entry = f"/usr/share/applications/{app_id}.desktop"
    # No pipes: the program inherits gio's streams and would hold them open.
    with tempfile.TemporaryFile() as log:
        result = subprocess.run(["gio", "launch", entry], cwd=elsewhere, env=x.env(HOME=home),
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                check=False, timeout=30)
        if result.returncode != 0:
            log.seek(0)
            raise RuntimeError(f"gio launch {entry}: {log.read().decode(errors='replace')}")
    return None


STARTS = [
    # (how the program is started, how, the page's colour)
    ("in a working folder", start_in_folder, 0x12AB34),
    ("from the menu entry", start_from_menu, 0x3456C8),
]


def installed_icons(app_id, sizes):
    icons = {}
    for size in sizes:
        path = f"/usr/share/icons/hicolor/{size}x{size}/apps/{app_id}.png"
        with open(path, "rb") as file:
            width, height, pixels = pngfile.argb_pixels(file.read())
        icons[width] = (width, height, pixels)
    return icons


def check_start(x, app_id, start, colour, sizes):
    with tempfile.TemporaryDirectory() as work:
        process = start(x, app_id, work, colour)
        try:
            return check_window(x, app_id, process, colour, sizes)
        finally:
            # A program left running by a failed check; one started from the
            # menu ends with its X server.
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()


def check_window(x, app_id, process, colour, sizes):
    """The program's full-screen window shows the page and has the icons."""

    def shown_window():
        for window, width, height in x.windows_of_class(app_id):
            if x.is_viewable(window) and (width, height) == x.size:
                return window
        return None

    problems = []
    window = xdisplay.wait_for("a full-screen window", shown_window, WINDOW_TIMEOUT)
    try:
        xdisplay.wait_for(f"the page's colour #{colour:06x}",
                         lambda: all(x.pixel(*p) == colour for p in SAMPLE_POINTS),
                         WINDOW_TIMEOUT)
    except TimeoutError as error:
        seen = ", ".join(f"#{x.pixel(*p):06x}" for p in SAMPLE_POINTS)
        problems.append(f"{error} (seen {seen})")
    icons = {width: (width, height, pixels) for width, height, pixels in x.icons(window)}
    if sorted(icons) != sorted(sizes):
        problems.append(f"window icons of widths {sorted(icons)}, expected {sorted(sizes)}")
    for width, icon in sorted(installed_icons(app_id, sizes).items()):
        if width in icons and icons[width] != icon:
            problems.append(f"the {width} pixel window icon is not the installed one")

    pids = x.cardinals(window, "_NET_WM_PID")
    if not pids:
        raise RuntimeError("the window names no process (_NET_WM_PID)")
    os.kill(pids[0], signal.SIGTERM)
    if process is not None:
        output = process.communicate(timeout=EXIT_TIMEOUT)[0].decode(errors="replace")
        if process.returncode != 0:
            problems.append(f"exit code {process.returncode} after SIGTERM: {output}")
    else:
        xdisplay.wait_for("the end of the program",
                         lambda: not os.path.exists(f"/proc/{pids[0]}"), EXIT_TIMEOUT)
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("deb")
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--icon-sizes", required=True)
    a = parser.parse_args()
    sizes = [int(size) for size in a.icon_sizes.split(",")]

    reason, lock = None, None
    if os.geteuid() == 0:
        lock, reason = wait_for_other_runs()
        if reason:
            print("FAIL:", reason)
            return 1
        purge_left_by_killed_run()
    reason = why_skip()
    if reason:
        print("SKIP:", reason)
        return SKIP
    failures = 0
    # What the install brings in, as apt-get names it: other package managers
    # may install or remove packages of their own meanwhile.
    brought = {"lumenpane"}
    # Written before the install, so that a kill at any point leaves it.
    write_note(brought)
    # A signal to end (SIGTERM, SIGINT) still lets the clean-up run.
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: sys.exit("FAIL: ended by a signal"))
    try:
        said = apt_get("install", "./" + os.path.basename(a.deb), cwd=os.path.dirname(a.deb))
        brought |= new_packages(said)
        write_note(brought)
        # Installing starts nothing in anyone's session: no unit enabled for all.
        enabled = [os.path.join(folder, name) for folder, _, names in os.walk("/etc/systemd/user")
                   for name in names if name.startswith("lumenpane")]
        if enabled:
            print(f"FAIL: the install enabled user units for every user: {enabled}")
            failures += 1
        for what, start, colour in STARTS:
            with xdisplay.Xvfb() as x:
                problems = check_start(x, a.app_id, start, colour, sizes)
            for problem in problems:
                print(f"FAIL: started {what}: {problem}")
            if not problems:
                print(f"ok: started {what}: page shown, {len(sizes)} window icons")
            failures += bool(problems)
    finally:
        # The package and what it brought in; nothing that was there before.
        purge(brought & installed_packages())
        if not brought & installed_packages():
            os.remove(NOTE)
    left = brought & installed_packages()
    if left or os.path.exists(PROGRAM) or package_status() != "not-installed":
        print(f"FAIL: not purged: {' '.join(sorted(left)) or PROGRAM}")
        failures += 1
    else:
        print(f"ok: purged with what it brought in ({' '.join(sorted(brought))})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
