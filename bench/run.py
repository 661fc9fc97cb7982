#!/usr/bin/env python3
"""Benchmarks lumenpane against a minimal GTK 3 + WebKitGTK program.

    python3 bench/run.py --program build/src/lumenpane [--runs 5]
        [--pages static,clock,anim] [--jobs N] [--extra 'chromium --kiosk ...']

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

import launch
import pages
import procstat
import report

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


def candidates(program, floor, extra, extra_name=None):
    # The poll variant renders the way lumenpane does on this machine, so that
    # it differs from the matching floor by the poll alone.
    poll_mode = [] if has_render_node() else ["--no-compositing"]
    out = [
        {"name": "lumenpane", "argv": lambda url, tmp: [program, "bench"], "url_file": True,
         "keys": True},
        {"name": "floor", "argv": lambda url, tmp: [floor, url]},
        {"name": "floor-nocomp", "argv": lambda url, tmp: [floor, "--no-compositing", url]},
        {"name": "floor-poll", "argv": lambda url, tmp: [floor, "--poll"] + poll_mode + [url]},
    ]
    if extra:
        words = shlex.split(extra)

        def extra_argv(url, tmp):
            argv = [w.replace("{url}", url).replace("{tmp}", tmp) for w in words]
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


def job_list(cands, page_names, runs):
    """Run by run, page by page, the candidates in an order rotated per run."""
    jobs = []
    for run in range(runs):
        k = run % len(cands)
        for page in page_names:
            for cand in cands[k:] + cands[:k]:
                jobs.append((run, page, cand))
    return jobs


def execute(jobs, server, workers, logs):
    todo = queue.Queue()
    for job in jobs:
        todo.put(job)
    results, lock = [], threading.Lock()
    started = time.monotonic()

    def worker(slot):
        while True:
            try:
                run, page, cand = todo.get_nowait()
            except queue.Empty:
                return
            res = launch.run_one(cand, page, server, logs)
            res["run"] = run
            with lock:
                results.append(res)
                done = len(results)
            status = "; ".join(res["errors"]) or "ok"
            print(f"[{time.monotonic() - started:6.0f} s] {done}/{len(jobs)} run {run + 1} "
                  f"{page:6} {cand['name']:13} load {fmt(res.get('load_ms'))} ms  "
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
    parser.add_argument("--extra", help="another command measured the same way; {url} and "
                        "{tmp} are replaced, else the URL is appended")
    parser.add_argument("--extra-name", help="its name in the tables (default: its program's)")
    parser.add_argument("--out", default=os.path.join(HERE, "results"))
    parser.add_argument("--keep-logs", action="store_true",
                        help="keep each candidate's output in the results folder")
    args = parser.parse_args()

    page_names = [p.strip() for p in args.pages.split(",") if p.strip()]
    unknown = [p for p in page_names if p not in pages.PAGES]
    if unknown:
        parser.error(f"unknown page(s): {', '.join(unknown)}")
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        parser.error(f"not an executable: {program}")
    for tool in ("Xvfb", "cc", "pkg-config"):
        if shutil.which(tool) is None:
            parser.error(f"{tool} is needed (see bench/README.md)")

    if os.geteuid() != 0:
        print("warning: not root: the PSS column needs page frame numbers from "
              "/proc/PID/pagemap and stays empty (raw PSS is in the JSON)", file=sys.stderr)
    procstat.become_subreaper()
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
        cands = candidates(program, floor, args.extra, args.extra_name)
        jobs = job_list(cands, page_names, args.runs)
        per_job = launch.SETTLE_S + launch.CPU_WINDOW_S + 3
        print(f"{len(jobs)} launches, {args.jobs} at a time: about "
              f"{len(jobs) * per_job / args.jobs / 60:.1f} min", flush=True)
        load_before = os.getloadavg()
        t0 = time.monotonic()
        results = execute(jobs, server, args.jobs, logs)
        elapsed = time.monotonic() - t0
        load_after = os.getloadavg()
    finally:
        server.close()
        shutil.rmtree(build_dir, ignore_errors=True)

    info = machine()
    info["loadavg_before"], info["loadavg_after"] = load_before, load_after
    names = [c["name"] for c in cands]
    header = [
        f"Date {datetime.date.today().isoformat()}; {info['nproc']} CPUs ({info['cpu']}), "
        f"{info['ram_gib']} GiB RAM, kernel {info['kernel']}, WebKitGTK {info['webkit2gtk']}, "
        f"GTK {info['gtk3']}, render node: {'yes' if info['render_node'] else 'none'}.",
        f"{args.runs} runs, {args.jobs} launches at a time, {elapsed / 60:.1f} min; "
        f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after.",
    ]
    text = report.markdown(results, names, page_names, args.runs, header)
    base = os.path.join(args.out, stamp)
    with open(base + ".json", "w") as f:
        json.dump({"date": stamp, "machine": info, "program": program, "runs": args.runs,
                   "jobs": args.jobs, "pages": page_names, "candidates": names,
                   "elapsed_s": elapsed, "results": sorted(
                       results, key=lambda r: (r["run"], r["page"], r["candidate"]))},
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
