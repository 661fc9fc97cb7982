"""Soak: how a candidate's memory and CPU go over a long run on one page.

    python3 bench/soak.py --program build/src/lumenpane [--minutes 30]

Every candidate runs on every page at the same time, each on its own Xvfb
(1920x1080), so that all of them see the same machine. Every minute the
whole tree's PSS is sampled (and its parts: the page's process, the rest),
its CPU time over that minute, and whether the page's process was renewed.
See bench/README.md, *Soak*.
"""

import argparse
import datetime
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import processes
import procstat
import soak_frames
import soak_page
import soak_report

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import xdisplay  # noqa: E402
import xlib  # noqa: E402

# update_always: the dashboard refreshes also while its window lacks the focus
# (else it pauses then, and a candidate without the focus does less work).
NETDATA_URL = "http://127.0.0.1:19999/#;update_always=true"
CPU_EVERY_S = 5
SOAK_DISPLAYS_FROM = 700
CHROMIUM = ("chromium --kiosk --no-sandbox --disable-gpu --no-first-run --noerrdialogs"
            " --password-store=basic --disable-background-networking"
            " --disable-component-update --window-position=0,0 --window-size=1920,1080"
            " --user-data-dir={home}/chromium {url}")
# Processes that hold a page: WebKit's web process, Chromium's renderers.
PAGE_KINDS = ("web", "renderer")


def kind_of(pid):
    """web, network, renderer, gpu, browser (Chromium's first), ui, other."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # Chromium writes its arguments back as one string with spaces.
            argv = f.read().replace(b"\0", b" ").split()
    except OSError:
        return "other"
    exe = os.path.basename(argv[0].decode("latin-1")) if argv and argv[0] else ""
    if exe.startswith("WebKitWebProcess"):
        return "web"
    if exe.startswith("WebKitNetworkProcess"):
        return "network"
    if exe == "chromium":
        for word in argv:
            if word.startswith(b"--type="):
                kind = word[7:].decode("latin-1")
                return {"renderer": "renderer", "gpu-process": "gpu"}.get(kind, "other")
        return "browser"
    return "ui" if exe else "other"


def rollup(pid):
    """The smaps_rollup fields of a process, in KiB."""
    return procstat._rollup(pid)  # noqa: SLF001 (the harness's own module)


def ensure_netdata(url):
    """Starts Debian's netdata (as `netdata -D`) unless its dashboard answers."""
    import urllib.request
    for attempt in range(30):
        try:
            urllib.request.urlopen(url, timeout=2).read(64)
            return
        except OSError:
            if attempt == 0 and shutil.which("netdata"):
                subprocess.Popen(["netdata", "-D"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
            time.sleep(1)
    raise SystemExit(f"soak: no netdata dashboard at {url} (apt-get install netdata)")


def start_display(log_path):
    """Xvfb on a display number of its own, far above those that the tests'
    X servers pick, so that none of them takes or clears its socket during
    an hour's run."""
    for number in range(SOAK_DISPLAYS_FROM, SOAK_DISPLAYS_FROM + 100):
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        with open(log_path, "w+b") as log:
            xvfb, display = xdisplay.start_xvfb(1920, 1080, number=number, log=log)
        if xvfb is not None:
            return xvfb, display
    raise SystemExit("soak: no free display from :" + str(SOAK_DISPLAYS_FROM))


class Run:
    """One candidate on one page: its X server, folder, process and figures."""

    def __init__(self, name, argv_template, url_file, page, url, env_extra, logs, frames):
        self.name, self.page = name, page
        self.tmp = tempfile.mkdtemp(prefix="lumenpane-soak-")
        self.xvfb, display = start_display(os.path.join(logs, f"xvfb-{name}-{page}.log"))
        home = os.path.join(self.tmp, "home")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display,
               "HOME": home, "LANG": "en_US.UTF-8",
               "XDG_RUNTIME_DIR": os.path.join(self.tmp, "run"), "NO_AT_BRIDGE": "1",
               "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.tmp, "no-bus")}
        os.makedirs(home)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env.update(env_extra)
        if url_file:
            with open(os.path.join(self.tmp, "url.txt"), "w") as f:
                f.write(url + "\n")
        argv = [w.replace("{url}", url).replace("{home}", home).replace("{tmp}", self.tmp)
                for w in shlex.split(argv_template)]
        self.log_path = os.path.join(logs, f"{name}-{page}.log")
        self.log = open(self.log_path, "wb")
        try:
            self.proc = subprocess.Popen(argv, cwd=self.tmp, env=env, stdin=subprocess.DEVNULL,
                                         stdout=self.log, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        except OSError:
            self.xvfb.terminate()  # a candidate that can't start leaves no X server behind
            self.xvfb.wait()
            raise
        self.start = time.monotonic()
        self.minutes, self.renewals, self.page_pids = [], [], []
        self.last_task_ns, self.cpu_s, self.x_cpu_s = {}, 0.0, 0.0
        # The minute's CPU by kind of process (ui, web, network, renderer...).
        self.cpu_by_kind, self.kinds = {}, {}
        self.ended = None
        self.display = display
        # Screenshots around each renewal, for a build of lumenpane.
        self.frames = None
        if frames and url_file:
            self.frames = soak_frames.Frames(display, self.log_path, logs, f"{name}-{page}")
            self.frames.start()

    def focus(self):
        """Gives the candidate's window the input focus: a dashboard may
        refresh only while its window has it (netdata's does), and there is
        no window manager to give it."""
        dpy = xlib.XDisplay(self.display)
        try:
            window = dpy.largest_viewable_window()
            if window is not None:
                dpy.focus(window)
        finally:
            dpy.close()

    def pids(self):
        return procstat.tree_pids(self.proc.pid)

    def count_cpu(self):
        """Adds every thread's run time since its last reading (its whole
        time when it is new) to this minute's CPU."""
        for key, pids in (("tree", self.pids()), ("x", [self.xvfb.pid])):
            last = self.last_task_ns.setdefault(key, {})
            first = not last
            for pid in pids:
                now = procstat._task_runtimes([pid])  # noqa: SLF001
                used = sum(ns - last.get(tid, ns if first else 0) for tid, ns in now.items())
                last.update(now)
                if key == "tree":
                    if pid not in self.kinds:
                        self.kinds[pid] = kind_of(pid)
                    kind = self.kinds[pid]
                    self.cpu_s += used / 1e9
                    self.cpu_by_kind[kind] = self.cpu_by_kind.get(kind, 0.0) + used / 1e9
                else:
                    self.x_cpu_s += used / 1e9

    def sample(self, minute):
        if self.proc.poll() is not None and self.ended is None:
            self.ended = {"minute": minute, "code": self.proc.returncode}
        by_kind, page = {}, None
        for pid in self.pids():
            kind, values = kind_of(pid), rollup(pid)
            by_kind[kind] = by_kind.get(kind, 0) + values.get("Pss", 0)
            if kind in PAGE_KINDS:
                if pid not in self.page_pids:
                    if self.page_pids and kind == "web":
                        self.renewals.append({"minute": minute, "pid": pid})
                    self.page_pids.append(pid)
                if page is None or values.get("Pss", 0) > page.get("Pss", 0):
                    page = values
        page = page or {}
        self.minutes.append({
            "minute": minute, "pss_mib": sum(by_kind.values()) / 1024,
            "by_kind_mib": {k: round(v / 1024, 1) for k, v in by_kind.items()},
            "page_mib": {k: round(page.get(k, 0) / 1024, 1)
                         for k in ("Rss", "Pss", "Pss_Anon", "Pss_File", "Pss_Shmem")},
            "cpu_s": round(self.cpu_s, 2), "x_cpu_s": round(self.x_cpu_s, 2),
            "cpu_by_kind_s": {k: round(v, 2) for k, v in self.cpu_by_kind.items()},
            "loadavg": os.getloadavg()[0], "log_bytes": self.log.tell()})
        self.cpu_s = self.x_cpu_s = 0.0
        self.cpu_by_kind = {}

    def finish(self):
        if self.frames is not None:
            self.frames.stop.set()
            self.frames.join()
        processes.end_tree(self.proc)
        self.xvfb.terminate()
        self.xvfb.wait()
        self.log.close()
        with open(self.log_path, "rb") as f:
            self.stderr_lines = [line.decode("utf-8", "replace").rstrip()
                                 for line in f if b"renew" in line.lower()]
        shutil.rmtree(self.tmp, ignore_errors=True)

    def result(self):
        return {"candidate": self.name, "page": self.page, "minutes": self.minutes,
                "renewals": self.renewals, "renewal_lines": self.stderr_lines,
                "ended": self.ended, "log": self.log_path,
                "frames": self.frames.renewals if self.frames is not None else []}


def _stop(signum, frame):
    raise KeyboardInterrupt  # ends every run's tree in main's finally


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--minutes", type=int, default=30)
    ap.add_argument("--pages", default="netdata,busy")
    ap.add_argument("--candidates", default="lumenpane,chromium",
                    help="lumenpane, chromium and the names given with --extra")
    ap.add_argument("--extra", action="append", default=[], metavar="NAME=CMD",
                    help="one more candidate; {url}, {home}, {tmp} are replaced; "
                    "without {url}, url.txt names the page")
    ap.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                    help="set in lumenpane's environment")
    ap.add_argument("--netdata", default=NETDATA_URL)
    ap.add_argument("--frames", default="", metavar="NAME,...",
                    help="candidates (builds of lumenpane) whose screen is taken every 200 ms "
                    "around each renewal")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "results"))
    args = ap.parse_args()

    commands = {"lumenpane": (shlex.quote(os.path.abspath(args.program)) + " soak", True),
                "chromium": (CHROMIUM, False)}
    for extra in args.extra:
        name, _, cmd = extra.partition("=")
        # Without {url} it is a build of lumenpane: the address goes in url.txt.
        commands[name] = (cmd, "{url}" not in cmd)
    lumenpane_env = dict(e.split("=", 1) for e in args.env)
    pages = args.pages.split(",")
    if "netdata" in pages:
        ensure_netdata(args.netdata)
    busy = soak_page.BusyServer()
    urls = {"netdata": args.netdata, "busy": busy.url}
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d-%H%M%S")
    os.makedirs(args.out, exist_ok=True)
    logs = os.path.join(args.out, f"soak-{stamp}-logs")
    os.makedirs(logs)
    processes.become_subreaper()
    signal.signal(signal.SIGTERM, _stop)
    runs = []
    try:
        for page in pages:
            for name in args.candidates.split(","):
                cmd, url_file = commands[name]
                env = lumenpane_env if name == "lumenpane" else {}
                runs.append(Run(name, cmd, url_file, page, urls[page], env, logs,
                                name in args.frames.split(",")))
        begin = time.monotonic()
        time.sleep(5)
        for run in runs:
            run.focus()
        for minute in range(1, args.minutes + 1):
            while time.monotonic() < begin + minute * 60:
                time.sleep(min(CPU_EVERY_S, max(0.0, begin + minute * 60 - time.monotonic())))
                for run in runs:
                    run.count_cpu()
            for run in runs:
                run.focus()
                run.sample(minute)
            print(soak_report.progress_line(minute, runs), flush=True)
    finally:
        for run in runs:
            run.finish()
        busy.close()
    results = {"stamp": stamp, "minutes": args.minutes, "env": lumenpane_env,
               "commands": {k: v[0] for k, v in commands.items()},
               "nproc": os.cpu_count(), "runs": [run.result() for run in runs]}
    with open(os.path.join(args.out, f"soak-{stamp}.json"), "w") as f:
        json.dump(results, f, indent=1)
    text = soak_report.markdown(results)
    with open(os.path.join(args.out, f"soak-{stamp}.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
