"""One measured launch of one candidate on one page, on its own Xvfb."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import uuid

import desktop
import pages
import processes
import procstat

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
import xdisplay  # noqa: E402
import xlib  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
CX, CY = WIDTH // 2, HEIGHT // 2
BLACK = (0, 0, 0)
BOX_RGB = (151, 255, 151)
SETTLE_S = 5.0      # load -> memory sample
CPU_WINDOW_S = 20.0
START_TIMEOUT_S = 30.0
AFTER_LOAD_TIMEOUT_S = 5.0
KEY_HOLD_S = 0.05   # a short tap; the candidate is watched while the key is down
KEY_TIMEOUT_S = 3.0
POLL_S = 0.001
TERM_WAIT_S = 3.0   # SIGTERM -> SIGKILL
WARM_UP_LINGER_S = 2.0  # a warm-up launch runs on this long after its load

# Latency phases (start-up, keys) of concurrent launches never overlap.
exclusive = threading.Lock()


def _near(rgb, want, tol=3):
    return rgb is not None and all(abs(a - b) <= tol for a, b in zip(rgb, want))


def _box_visible(dpy):
    rows = dpy.pixels(CX, CY - 20, 1, 41)
    return bool(rows) and any(row[0] == BOX_RGB for row in rows)


def _environment(tmp, display, condition, home=None):
    """The launch's environment: its own HOME (a fresh one in tmp unless a
    warm one is given), XDG folders and runtime folder, and the condition's
    locale and accessibility settings. The session bus comes later."""
    home = home or os.path.join(tmp, "home")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display,
           "HOME": home,
           "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "XDG_CACHE_HOME": os.path.join(home, ".cache"),
           "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
           "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
           "XDG_RUNTIME_DIR": os.path.join(tmp, "run"),
           # No session bus: without this GLib would autolaunch one that
           # outlives the run. A condition with a bus replaces it.
           "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(tmp, "no-bus")}
    if condition["locale"] == "C":
        env["LC_ALL"] = "C"
    else:
        env.update(desktop.caller_locale())
    if not condition["bus"]:
        env["NO_AT_BRIDGE"] = "1"
    for key in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                "XDG_STATE_HOME"):
        os.makedirs(env[key], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def _frame_rate(reports, start, end):
    """Frames per second the page counted between its first report after
    `start` and its last before `end`, or None."""
    inside = [(t, n) for t, n in reports if start <= t <= end]
    if len(inside) < 2 or inside[-1][0] <= inside[0][0]:
        return None
    return (inside[-1][1] - inside[0][1]) / (inside[-1][0] - inside[0][0])


def _press(dpy, keysym, done, timeout=KEY_TIMEOUT_S):
    """Taps a key (press, hold KEY_HOLD_S, release) and returns the ms from
    the press until done() is true, or None after the timeout."""
    code = dpy.keycode(keysym)
    t0 = time.monotonic()
    dpy.key(code, True)
    released = False
    result = None
    while time.monotonic() - t0 < timeout:
        now = time.monotonic()
        if not released and now - t0 >= KEY_HOLD_S:
            dpy.key(code, False)
            released = True
        if done():
            result = (time.monotonic() - t0) * 1000
            break
        time.sleep(POLL_S / 2)
    if not released:
        time.sleep(max(0.0, KEY_HOLD_S - (time.monotonic() - t0)))
        dpy.key(code, False)
    return result


def _keys(dpy, proc, ids, out, managed):
    """F1 twice (help box on screen), then Escape (process gone)."""
    # A window manager frames the window: focus the one it made active.
    window = dpy.active_window() if managed else dpy.largest_viewable_window()
    if window is None:
        out["errors"].append("no window to focus")
        return
    for field in ("f1_ms", "f1_again_ms"):
        dpy.focus(window)
        out[field] = _press(dpy, "F1", lambda: _box_visible(dpy))
        if out[field] is None:
            out["errors"].append(f"{field}: no help box within {KEY_TIMEOUT_S} s")
            continue
        shown = time.monotonic()
        while _box_visible(dpy) and time.monotonic() - shown < 10:
            time.sleep(0.005)
        out.setdefault("box_shown_ms", round((time.monotonic() - shown) * 1000 + out[field]))
        time.sleep(0.3)
    dpy.focus(window)
    out["esc_gone_ms"] = _press(dpy, "Escape", lambda: proc.poll() is not None, timeout=5.0)
    if out["esc_gone_ms"] is None:
        out["errors"].append("Escape: still running after 5 s")
        return
    out["exit_code"] = proc.returncode
    t0 = time.monotonic()
    while time.monotonic() - t0 < 5:
        if not any(processes.same_process(p, s) for p, s in ids.items() if p != proc.pid):
            out["esc_tree_gone_ms"] = out["esc_gone_ms"] + (time.monotonic() - t0) * 1000
            break
        processes.reap(ids)
        time.sleep(0.001)


def run_one(candidate, page, server, condition, home=None, keep_logs=None, warm_up=False,
            before_end=None, shared=None):
    """Measures one launch under a condition (see desktop.CONDITIONS); returns
    a dict of figures (ms, MiB, s). home: a warm HOME to use instead of a
    fresh one. warm_up: only start, load the page and end (to fill a HOME, or
    to profile the start); before_end(proc) is then called before the end.
    shared: a desktop.SharedSession whose X server and bus the launch uses
    (and leaves running) instead of its own."""
    tmp = tempfile.mkdtemp(prefix="lumenpane-bench-")
    out = {"candidate": candidate["name"], "page": page, "condition": condition["name"],
           "errors": [], "loadavg": os.getloadavg()[0]}
    token = uuid.uuid4().hex
    url = server.url(page, token)
    if shared is not None:
        xvfb, display, services = shared.xvfb, shared.display, shared.services
    else:
        xvfb, display = xdisplay.start_xvfb(WIDTH, HEIGHT)
        services = desktop.Services()
    dpy = None
    proc = None
    ids = {}
    log = open(os.path.join(tmp, "log.txt"), "wb")
    try:
        dpy = xlib.XDisplay(display)
        env = _environment(tmp, display, condition, home)
        if shared is not None:
            env["DBUS_SESSION_BUS_ADDRESS"] = services.bus_address
        elif condition["bus"]:
            services.start_bus(env, env["XDG_RUNTIME_DIR"])
        if condition["wm"]:
            services.start_window_manager(env, dpy)
        env.update(candidate.get("env", {}))
        argv = candidate["argv"](url, tmp, env["HOME"])
        if candidate.get("url_file"):
            with open(os.path.join(tmp, "url.txt"), "w") as f:
                f.write(url + "\n")
        if dpy.pixel(CX, CY) != BLACK:
            out["errors"].append("root not black before start")
        with exclusive:
            t0 = out["spawned_monotonic"] = time.monotonic()
            proc = subprocess.Popen(argv, cwd=tmp, env=env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
            load = first = content = None
            deadline = t0 + START_TIMEOUT_S
            while time.monotonic() < deadline:
                px = dpy.pixel(CX, CY)
                now = time.monotonic()
                if first is None and px is not None and px != BLACK:
                    first = now
                if content is None and _near(px, pages.MARKER_RGB):
                    content = now
                if load is None:
                    load = server.board.get(token)
                    if load is not None:  # the screen gets a little longer
                        deadline = min(deadline, load + AFTER_LOAD_TIMEOUT_S)
                if load is not None and first is not None and content is not None:
                    break
                if proc.poll() is not None:
                    out["errors"].append(f"exited early with {proc.returncode}")
                    break
                time.sleep(POLL_S)
        for field, when in (("load_ms", load), ("first_frame_ms", first),
                            ("content_ms", content)):
            out[field] = (when - t0) * 1000 if when is not None else None
        if load is None or proc.poll() is not None:
            out["errors"].append("no load beacon")
            return out
        if warm_up:
            time.sleep(WARM_UP_LINGER_S)
            if before_end is not None:
                before_end(proc)
            return out
        time.sleep(max(0.0, load + SETTLE_S - time.monotonic()))
        tree = procstat.tree_pids(proc.pid)
        ids = processes.identities(tree)
        out["tree"] = sorted(procstat.process_name(p) for p in tree)
        mem = procstat.memory(tree, [xvfb.pid])
        for key, value in mem.items():
            out[key.replace("_kib", "_mib")] = None if value is None else value / 1024
        cpu0 = procstat.cpu_snapshot(procstat.tree_pids(proc.pid))
        x0 = procstat.cpu_snapshot([xvfb.pid])
        sampler = procstat.CpuSampler({"tree": lambda: procstat.tree_pids(proc.pid),
                                       "x": lambda: [xvfb.pid], "desktop": services.pids})
        window_start = time.monotonic()
        used = sampler.run_for(CPU_WINDOW_S)
        out["fps"] = _frame_rate(server.board.frames(token), window_start, time.monotonic())
        cpu1 = procstat.cpu_snapshot(procstat.tree_pids(proc.pid))
        x1 = procstat.cpu_snapshot([xvfb.pid])
        out["cpu_tree_s"] = used["tree"]
        out["cpu_x_s"] = used["x"]
        out["cpu_tree_ticks_s"] = procstat.cpu_seconds_between(cpu0, cpu1)
        out["cpu_x_ticks_s"] = procstat.cpu_seconds_between(x0, x1)
        out["cpu_by_process"] = procstat.cpu_by_name(cpu0, cpu1)
        if condition["bus"] or condition["wm"]:
            out["cpu_desktop_s"] = used["desktop"]
        out["loadavg_end"] = os.getloadavg()[0]
        ids.update(processes.identities(procstat.tree_pids(proc.pid)))
        if proc.poll() is not None:
            out["errors"].append(f"exited during the window with {proc.returncode}")
        elif candidate.get("keys"):
            with exclusive:
                _keys(dpy, proc, ids, out, condition["wm"])
        return out
    except Exception as failure:  # recorded, and the run goes on
        out["errors"].append(f"{type(failure).__name__}: {failure}")
        return out
    finally:
        if proc is not None:
            with exclusive:
                processes.end_tree(proc, ids, TERM_WAIT_S)
        if dpy is not None:
            dpy.close()
        if shared is None:
            services.stop()
            xvfb.terminate()
            try:
                xvfb.wait(5)
            except subprocess.TimeoutExpired:
                xvfb.kill()
                xvfb.wait()
        log.close()
        if out["errors"]:
            with open(os.path.join(tmp, "log.txt"), "rb") as f:
                out["log_tail"] = f.read()[-2000:].decode("utf-8", "replace")
        if keep_logs:
            shutil.copy(os.path.join(tmp, "log.txt"),
                        os.path.join(keep_logs, f"{condition['name']}-{candidate['name']}-"
                                     f"{page}-{token[:8]}.log"))
        shutil.rmtree(tmp, ignore_errors=True)
