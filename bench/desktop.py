"""The conditions a launch runs under, and the desktop services some of them
start around it: a D-Bus session bus with the accessibility bus already up,
and a window manager.

Each launch gets its own services, on its own X server, so that concurrent
launches never share a bus or a window manager; only the shared condition's
launches share them, one after another (see SharedSession).
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import processes
import procstat

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
import xdisplay  # noqa: E402

# name -> what the launch gets. home: "fresh" (an empty HOME per launch) or
# "warm" (one HOME per candidate and page, filled by an unmeasured launch
# first and kept for the run); locale: "C" (LC_ALL=C) or "caller" (the
# harness's own LANG, LANGUAGE and LC_* variables).
CONDITIONS = {
    "bare": {"bus": False, "home": "fresh", "locale": "C", "wm": False,
             "what": "no session bus, NO_AT_BRIDGE=1, LC_ALL=C, fresh HOME, no window manager"},
    "desktop": {"bus": True, "home": "fresh", "locale": "caller", "wm": False,
                "what": "session bus and accessibility bus, the caller's locale, fresh HOME"},
    "desktop-warm": {"bus": True, "home": "warm", "locale": "caller", "wm": False,
                     "what": "as desktop, with a HOME that a launch of the same candidate "
                             "and page used before"},
    "desktop-wm": {"bus": True, "home": "fresh", "locale": "caller", "wm": True,
                   "what": "as desktop, with openbox managing the windows"},
    "shared": {"bus": True, "home": "fresh", "locale": "caller", "wm": False, "shared": True,
               "what": "as desktop, on one X server and one session bus kept for the run "
                       "(one per launch measured at once), started once before the first "
                       "launch"},
}

WM_COMMAND = ["openbox", "--sm-disable"]
START_TIMEOUT_S = 10.0


def packages_missing(conditions):
    """The commands the chosen conditions need and that are not installed."""
    need = set()
    for name in conditions:
        cond = CONDITIONS[name]
        if cond["bus"]:
            need.update(("dbus-daemon", "gdbus", "/usr/libexec/at-spi-bus-launcher"))
        if cond["wm"]:
            need.add(WM_COMMAND[0])
    return sorted(c for c in need if shutil.which(c) is None and not os.access(c, os.X_OK))


def caller_locale():
    return {k: v for k, v in os.environ.items()
            if k in ("LANG", "LANGUAGE") or k.startswith("LC_")}


class Services:
    """The session bus and window manager of one launch; stop() ends them."""

    def __init__(self):
        self._procs = []
        self.bus_address = None

    def pids(self):
        """Every live process of the services (for their CPU time)."""
        out = []
        for proc in self._procs:
            out += procstat.tree_pids(proc.pid)
        return sorted(set(out))

    def start_bus(self, env, run_dir):
        """A session bus whose address goes into env, and the accessibility
        bus and registry up on it, as a desktop session has them before the
        first program starts."""
        address = "unix:path=" + os.path.join(run_dir, "bus")
        proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self._procs.append(proc)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.bus_address = address
        a11y = self._call(env, ["--session", "--dest", "org.a11y.Bus", "--object-path",
                                "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"])
        # "('unix:path=...,guid=...',)"
        a11y_address = a11y.strip().strip("(),").strip("'")
        self._call(env, ["--address", a11y_address, "--dest", "org.a11y.atspi.Registry",
                         "--object-path", "/org/a11y/atspi/registry",
                         "--method", "org.freedesktop.DBus.Peer.Ping"])

    def _call(self, env, args):
        deadline = time.monotonic() + START_TIMEOUT_S
        while True:
            done = subprocess.run(["gdbus", "call"] + args, env=env, capture_output=True,
                                  text=True)
            if done.returncode == 0:
                return done.stdout
            if time.monotonic() > deadline:
                raise RuntimeError(f"gdbus call {' '.join(args)}: {done.stderr.strip()}")
            time.sleep(0.02)

    def start_window_manager(self, env, dpy):
        proc = subprocess.Popen(WM_COMMAND, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self._procs.append(proc)
        deadline = time.monotonic() + START_TIMEOUT_S
        while not dpy.has_window_manager():
            if proc.poll() is not None:
                raise RuntimeError(f"{WM_COMMAND[0]} exited with {proc.returncode}")
            if time.monotonic() > deadline:
                raise RuntimeError(f"{WM_COMMAND[0]} did not take the screen")
            time.sleep(0.01)

    def stop(self):
        for proc in reversed(self._procs):
            processes.end_tree(proc, term_wait=1.0)
        self._procs = []


class SharedSession:
    """One Xvfb and one session bus with the accessibility bus up, kept for a
    run of launches as on a desktop where programs start one after another:
    what the first launch leaves behind (the toolkit's cached GL visuals and
    the accessibility bus's address on the root window, the bus's activated
    services) the next ones find. Each worker of the run has its own, so that
    its launches never overlap on one screen."""

    def __init__(self, width, height):
        self.dir = tempfile.mkdtemp(prefix="lumenpane-shared-")
        self.xvfb, self.display = xdisplay.start_xvfb(width, height)
        self.services = Services()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
               "HOME": self.dir, "XDG_RUNTIME_DIR": self.dir, **caller_locale()}
        try:
            self.services.start_bus(env, self.dir)
        except Exception:
            self.close()
            raise

    def close(self):
        self.services.stop()
        self.xvfb.terminate()
        try:
            self.xvfb.wait(5)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
            self.xvfb.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class WarmHomes:
    """One HOME per (condition, candidate, page), filled by an unmeasured
    launch before its first use; a lock keeps two launches out of one."""

    def __init__(self, root):
        self._root = root
        self._lock = threading.Lock()
        self._homes = {}

    def get(self, cond, cand, page):
        key = (cond, cand, page)
        with self._lock:
            if key not in self._homes:
                path = os.path.join(self._root, "-".join(key))
                os.makedirs(path)
                self._homes[key] = {"path": path, "lock": threading.Lock(), "warm": False}
            return self._homes[key]
