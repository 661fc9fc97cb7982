#!/usr/bin/env python3
"""Benchmarks lumenpane against a minimal GTK 3 + WebKitGTK program.

    python3 bench/run.py --program build/src/lumenpane [--runs 5]
        [--pages static,clock,anim] [--conditions bare,desktop,...]
        [--candidates NAME,...] [--jobs N] [--extra 'chromium --kiosk ...']

See bench/README.md for what is measured and how.
"""

import argparse
import datetime
import glob
import json
import os
import platform
import queue
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import desktop
import launch
import pages
import processes
import report
from jobs import job_list

HERE = os.path.dirname(os.path.abspath(__file__))


def build_floor(out_dir):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True).stdout.split()
    binary = os.path.join(out_dir, "floor")
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", binary,
                    os.path.join(HERE, "floor.c")] + flags, check=True)
    return binary


def has_render_node():
    return bool(glob.glob("/dev/dri/renderD*"))


def sandbox_runs():
    """WebKit's web process sandbox can run here: bubblewrap and
    xdg-dbus-proxy are installed and bubblewrap can make the namespaces."""
    if not (shutil.which("bwrap") and shutil.which("xdg-dbus-proxy")):
        return False
    probe = ["bwrap", "--unshare-ipc", "--unshare-pid", "--unshare-uts", "--unshare-net",
             "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--", "/bin/true"]
    return subprocess.run(probe, capture_output=True).returncode == 0


def candidates(program, floor, extra, extra_name=None, floor_sandbox=False):
    # The poll variant renders the way lumenpane does on this machine, so that
    # it differs from the matching floor by the poll alone.
    poll_mode = [] if has_render_node() else ["--no-compositing"]
    # The floors run the engine's sandbox where lumenpane does, and its
    # memory-pressure settings: half the machine's memory, at least 512 MB,
    # caches released from 256 MB (at most half of it), the rest at 3/4.
    memory_mb = max(512, os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE") // 2 // 2**20)
    thresholds = f"{min(256 / memory_mb, 0.5)!r},0.75"
    box = (["--sandbox"] if floor_sandbox else []) + ["--memory-limit", str(memory_mb),
                                                      "--thresholds", thresholds]
    out = [
        {"name": "lumenpane", "argv": lambda url, tmp, home: [program, "bench"],
         "url_file": True, "keys": True},
        {"name": "floor", "argv": lambda url, tmp, home: [floor] + box + [url]},
        {"name": "floor-nocomp",
         "argv": lambda url, tmp, home: [floor, "--no-compositing"] + box + [url]},
        {"name": "floor-poll",
         "argv": lambda url, tmp, home: [floor, "--poll"] + poll_mode + box + [url]},
    ]
    if extra:
        words = shlex.split(extra)

        def extra_argv(url, tmp, home):
            argv = [w.replace("{url}", url).replace("{tmp}", tmp).replace("{home}", home)
                    for w in words]
            return argv if "{url}" in extra else argv + [url]
        out.append({"name": extra_name or os.path.basename(words[0]), "argv": extra_argv})
    return out


def machine():
    model = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])

    def version(cmd):
        try:
            return subprocess.run(cmd, capture_output=True, text=True).stdout.strip()
        except OSError:
            return "?"
    return {"nproc": os.cpu_count(), "cpu": model, "ram_gib": round(mem_kib / 2**20, 1),
            "kernel": platform.release(),
            "webkit2gtk": version(["pkg-config", "--modversion", "webkit2gtk-4.1"]),
            "gtk3": version(["pkg-config", "--modversion", "gtk+-3.0"]),
            "render_node": has_render_node()}


def execute(jobs, server, workers, logs, warm_root):
    todo = queue.Queue()
    for job in jobs:
        todo.put(job)
    results, lock = [], threading.Lock()
    started = time.monotonic()
    homes = desktop.WarmHomes(warm_root)

    def measure(cond, page, cand, sessions):
        condition = dict(desktop.CONDITIONS[cond], name=cond)
        if condition.get("shared"):
            if not sessions:
                sessions.append(desktop.SharedSession(launch.WIDTH, launch.HEIGHT))
            return launch.run_one(cand, page, server, condition, keep_logs=logs,
                                  shared=sessions[0])
        if condition["home"] != "warm":
            return launch.run_one(cand, page, server, condition, keep_logs=logs)
        home = homes.get(cond, cand["name"], page)
        with home["lock"]:
            if not home["warm"]:
                first = launch.run_one(cand, page, server, condition, home["path"],
                                       warm_up=True)
                if first["errors"]:
                    print(f"warm-up of {cond} {page} {cand['name']}: "
                          f"{'; '.join(first['errors'])}", flush=True)
                home["warm"] = True
            return launch.run_one(cand, page, server, condition, home["path"], logs)

    def worker(slot):
        sessions = []  # this worker's shared display and bus, once needed
        while True:
            try:
                run, cond, page, cand, place = todo.get_nowait()
            except queue.Empty:
                for session in sessions:
                    session.close()
                return
            res = measure(cond, page, cand, sessions)
            res["run"], res["place"] = run, place
            with lock:
                results.append(res)
                done = len(results)
            status = "; ".join(res["errors"]) or "ok"
            print(f"[{time.monotonic() - started:6.0f} s] {done}/{len(jobs)} run {run + 1} "
                  f"{cond:12} {page:6} {cand['name']:13} load {fmt(res.get('load_ms'))} ms  "
                  f"pss {fmt(res.get('pss_alone_mib'), 1)} MiB  "
                  f"cpu {fmt(res.get('cpu_tree_s'), 2)} s  {status}", flush=True)

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(workers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def fmt(value, digits=0):
    return "–" if value is None else f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the lumenpane binary")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--pages", default=",".join(pages.PAGES),
                        help="comma-separated, of: " + ", ".join(pages.PAGES))
    parser.add_argument("--jobs", type=int, default=max(1, min(4, (os.cpu_count() or 1) // 4)),
                        help="launches measured at once, each on its own Xvfb; their start-up "
                        "and key phases never overlap (default: nproc/4, 1 to 4)")
    parser.add_argument("--conditions", default="bare,desktop,desktop-warm,desktop-wm,shared",
                        help="comma-separated, of: " + ", ".join(desktop.CONDITIONS))
    parser.add_argument("--candidates", help="comma-separated names: measure only these "
                        "(default: all, the --extra one included)")
    parser.add_argument("--floor-sandbox", choices=("auto", "on", "off"), default="auto",
                        help="run the floors in WebKit's web process sandbox; auto: where "
                        "it can run, as lumenpane does (default)")
    parser.add_argument("--extra", help="another command measured the same way; {url}, "
                        "{tmp} (the launch's folder) and {home} (its HOME) are replaced; "
                        "without {url} the URL is appended")
    parser.add_argument("--extra-name", help="its name in the tables (default: its program's)")
    parser.add_argument("--cpu-window", type=float, default=launch.CPU_WINDOW_S,
                        help="seconds of the CPU window (default %(default)s; the tables "
                        "say \"per 20 s\" whatever it is)")
    parser.add_argument("--out", default=os.path.join(HERE, "results"))
    parser.add_argument("--keep-logs", action="store_true",
                        help="keep each candidate's output in the results folder")
    args = parser.parse_args()

    launch.CPU_WINDOW_S = args.cpu_window
    page_names = [p.strip() for p in args.pages.split(",") if p.strip()]
    unknown = [p for p in page_names if p not in pages.PAGES]
    if unknown:
        parser.error(f"unknown page(s): {', '.join(unknown)}")
    conditions = [c.strip() for c in args.conditions.split(",") if c.strip()]
    unknown = [c for c in conditions if c not in desktop.CONDITIONS]
    if unknown:
        parser.error(f"unknown condition(s): {', '.join(unknown)}")
    missing = desktop.packages_missing(conditions)
    if missing:
        parser.error(f"the conditions need {', '.join(missing)} (see bench/README.md)")
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        parser.error(f"not an executable: {program}")
    for tool in ("Xvfb", "cc", "pkg-config"):
        if shutil.which(tool) is None:
            parser.error(f"{tool} is needed (see bench/README.md)")

    if os.geteuid() != 0:
        print("warning: not root: the PSS column needs page frame numbers from "
              "/proc/PID/pagemap and stays empty (raw PSS is in the JSON)", file=sys.stderr)
    processes.become_subreaper()
    os.makedirs(args.out, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    logs = None
    if args.keep_logs:
        logs = os.path.join(args.out, f"logs-{stamp}")
        os.makedirs(logs)
    build_dir = tempfile.mkdtemp(prefix="lumenpane-floor-")
    server = pages.PageServer()
    try:
        floor = build_floor(build_dir)
        floor_sandbox = (args.floor_sandbox == "on"
                         or args.floor_sandbox == "auto" and sandbox_runs())
        cands = candidates(program, floor, args.extra, args.extra_name, floor_sandbox)
        if args.candidates:
            chosen = [c.strip() for c in args.candidates.split(",") if c.strip()]
            unknown = [c for c in chosen if c not in [k["name"] for k in cands]]
            if unknown:
                parser.error(f"unknown candidate(s): {', '.join(unknown)}")
            cands = [k for k in cands if k["name"] in chosen]
        jobs = job_list(cands, page_names, args.runs, conditions)
        per_job = launch.SETTLE_S + launch.CPU_WINDOW_S + 4
        print(f"{len(jobs)} launches, {args.jobs} at a time: about "
              f"{len(jobs) * per_job / args.jobs / 60:.1f} min", flush=True)
        load_before = os.getloadavg()
        t0 = time.monotonic()
        results = execute(jobs, server, args.jobs, logs, os.path.join(build_dir, "homes"))
        elapsed = time.monotonic() - t0
        load_after = os.getloadavg()
    finally:
        server.close()
        shutil.rmtree(build_dir, ignore_errors=True)

    info = machine()
    info["loadavg_before"], info["loadavg_after"] = load_before, load_after
    info["floor_sandbox"] = floor_sandbox
    names = [c["name"] for c in cands]
    header = [
        f"Date {datetime.date.today().isoformat()}; {info['nproc']} CPUs ({info['cpu']}), "
        f"{info['ram_gib']} GiB RAM, kernel {info['kernel']}, WebKitGTK {info['webkit2gtk']}, "
        f"GTK {info['gtk3']}, render node: {'yes' if info['render_node'] else 'none'}; "
        f"floors in the engine's sandbox: {'yes' if floor_sandbox else 'no'}.",
        f"{args.runs} runs, {args.jobs} launches at a time, {elapsed / 60:.1f} min; "
        f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after.",
    ]
    text = report.markdown(results, names, page_names, args.runs, header, conditions,
                           {c: desktop.CONDITIONS[c]["what"] for c in conditions})
    base = os.path.join(args.out, stamp)
    with open(base + ".json", "w") as f:
        json.dump({"date": stamp, "machine": info, "program": program, "runs": args.runs,
                   "jobs": args.jobs, "pages": page_names, "candidates": names,
                   "conditions": {c: desktop.CONDITIONS[c] for c in conditions},
                   "elapsed_s": elapsed, "results": sorted(
                       results, key=lambda r: (r["run"], r["condition"], r["page"],
                                               r["candidate"]))},
                  f, indent=1)
    with open(base + ".md", "w") as f:
        f.write(text)
    print()
    print(text)
    print(f"raw results: {base}.json")
    failures = sum(1 for r in results if r.get("errors"))
    return 1 if failures == len(results) else 0


if __name__ == "__main__":
    sys.exit(main())
