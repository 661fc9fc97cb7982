"""The conditions a launch runs under, and the desktop services some of them
start around it: a D-Bus session bus with the accessibility bus already up,
and a window manager.

Each launch gets its own services, on its own X server, so that concurrent
launches never share a bus or a window manager.
"""

import os
import shutil
import subprocess
import time

import processes
import procstat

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
