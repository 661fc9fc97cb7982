#!/usr/bin/env python3
"""Profiles the start of one candidate under one condition, with measures
that do not move with the machine's load: the instructions the UI process
runs until shortly after the page's load (callgrind), or its system calls
(strace). The candidate ends 2 s after the page's load beacon.

    python3 bench/profile_start.py --program build/src/lumenpane \\
        [--candidate lumenpane|floor|floor-nocomp] [--condition desktop] \\
        [--page static] [--tool callgrind|strace] [--runs 1] [--out DIR]

callgrind: prints the instructions of each run in three parts (from the
start to the first page's webkit_web_view_load_uri, from there to 2 s after
the load, and the end) and keeps callgrind.out files (read them with callgrind_annotate --inclusive=yes).
strace: keeps `strace -f -tt -T` logs and prints the count of each call.
See bench/README.md.
"""

import argparse
import collections
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import desktop
import launch
import pages
import processes
import run

TOOLS = {
    "callgrind": lambda out: ["valgrind", "--tool=callgrind", "--dump-instr=no",
                              "--dump-before=webkit_web_view_load_uri",
                              f"--callgrind-out-file={out}.callgrind.out"],
    # every process the UI process starts too (the web and network processes)
    "callgrind-all": lambda out: ["valgrind", "--tool=callgrind", "--dump-instr=no",
                                  "--trace-children=yes",
                                  f"--callgrind-out-file={out}.%p.callgrind.out"],
    "timeline": lambda out: [],  # LD_PRELOAD of timeline.c instead
    "strace": lambda out: ["strace", "-f", "-tt", "-T", "-o", f"{out}.strace"],
}


def callgrind_summary(path):
    """(program name, part, total instructions) of a callgrind.out file."""
    name, part, total = "?", "end", None
    with open(path) as f:
        for line in f:
            if line.startswith("cmd:"):
                name = os.path.basename(line.split()[1])
            elif line.startswith("desc: Trigger:") and "loaded" in line:
                part = "load_uri to 2 s after the load"
            elif line.startswith("desc: Trigger:") and "steady" in line:
                part = f"the {STEADY_S:g} s after that"
            elif line.startswith("desc: Trigger:") and "webkit_web_view_load_uri" in line:
                part = "start to load_uri"
            elif line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
    return name, part, total


def syscall_counts(path):
    counts = collections.Counter()
    call = re.compile(r"^\d+\s+[\d:.]+\s+([a-z_0-9]+)\(")
    with open(path) as f:
        for line in f:
            m = call.match(line)
            if m:
                counts[m.group(1)] += 1
    return counts


STEADY_S = 0.0


def dump(proc):
    """Makes callgrind write what it has counted so far (the start), and
    with --steady S once more S seconds later; what comes after (the end)
    goes to a further file."""
    subprocess.run(["callgrind_control", "--dump=loaded", str(proc.pid)],
                   capture_output=True, timeout=60)
    if STEADY_S > 0:
        time.sleep(STEADY_S)
        subprocess.run(["callgrind_control", "--dump=steady", str(proc.pid)],
                       capture_output=True, timeout=60)


def build_timeline(out_dir):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "fontconfig"],
                           check=True, capture_output=True, text=True).stdout.split()
    library = os.path.join(out_dir, "timeline.so")
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-shared", "-fPIC", "-o", library,
                    os.path.join(run.HERE, "timeline.c")] + flags + ["-ldl"], check=True)
    return library


def read_timeline(log_dir, spawned):
    """[(ms after spawn, CPU ms, what)] of the UI process, from the log."""
    marks, first_pid = [], None
    for path in glob.glob(os.path.join(log_dir, "*.log")):
        with open(path, errors="replace") as f:
            for line in f:
                parts = line.split(maxsplit=4)
                if len(parts) < 5 or parts[0] != "timeline":
                    continue
                first_pid = first_pid or parts[1]
                if parts[1] == first_pid:
                    marks.append(((int(parts[2]) / 1e6 - spawned) * 1000, int(parts[3]) / 1000,
                                  parts[4].strip()))
    return marks


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--candidate", default="lumenpane")
    parser.add_argument("--condition", default="desktop", choices=list(desktop.CONDITIONS))
    parser.add_argument("--page", default="static", choices=pages.PAGES)
    parser.add_argument("--tool", default="callgrind", choices=list(TOOLS))
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--env", action="append", default=[],
                        help="NAME=VALUE for the candidate (repeatable)")
    parser.add_argument("--steady", type=float, default=0.0,
                        help="callgrind: count the S seconds after the start on their own")
    parser.add_argument("--out", default=os.path.join(run.HERE, "results", "profile"))
    args = parser.parse_args()

    global STEADY_S
    STEADY_S = args.steady
    os.makedirs(args.out, exist_ok=True)
    processes.become_subreaper()
    build_dir = tempfile.mkdtemp(prefix="lumenpane-floor-")
    server = pages.PageServer()
    shared = None
    try:
        floor = run.build_floor(build_dir)
        cands = {c["name"]: c for c in run.candidates(os.path.abspath(args.program), floor,
                                                      None, floor_sandbox=run.sandbox_runs())}
        cand = dict(cands[args.candidate])
        cand["env"] = dict(kv.split("=", 1) for kv in args.env)
        if args.tool == "timeline":
            cand["env"]["LD_PRELOAD"] = build_timeline(build_dir)
        inner = cand["argv"]
        condition = dict(desktop.CONDITIONS[args.condition], name=args.condition)
        if condition.get("shared"):  # every run on it; the first leaves it as a desktop is
            shared = desktop.SharedSession(launch.WIDTH, launch.HEIGHT)
        for n in range(args.runs):
            out = os.path.join(args.out, f"{args.condition}-{args.candidate}-{args.page}-{n}")
            for stale in glob.glob(out + ".*"):
                os.remove(stale)
            cand["argv"] = (lambda url, tmp, home, out=out:
                            TOOLS[args.tool](out) + inner(url, tmp, home))
            launch.START_TIMEOUT_S = 120.0
            launch.TERM_WAIT_S = 60.0
            log_dir = tempfile.mkdtemp(dir=build_dir)
            res = launch.run_one(cand, args.page, server, condition, keep_logs=log_dir,
                                 warm_up=True, shared=shared,
                                 before_end=dump if args.tool.startswith("callgrind") else None)
            line = f"run {n + 1}: load {run.fmt(res.get('load_ms'))} ms"
            if args.tool.startswith("callgrind"):
                files = sorted(glob.glob(out + ".*callgrind.out*"))
                line += "; instructions: " + ", ".join(
                    "{} ({}) {:,}".format(*callgrind_summary(f)) for f in files)
            elif args.tool == "timeline":
                line += "".join(f"\n  {ms:7.1f} ms  cpu {cpu:6.1f} ms  {what}"
                                for ms, cpu, what in read_timeline(log_dir,
                                                                   res["spawned_monotonic"]))
            else:
                counts = syscall_counts(out + ".strace")
                line += f"; {sum(counts.values())} calls: " + ", ".join(
                    f"{k} {v}" for k, v in counts.most_common(12))
            print(line + ("; " + "; ".join(res["errors"]) if res["errors"] else ""), flush=True)
    finally:
        server.close()
        if shared is not None:
            shared.close()
        shutil.rmtree(build_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
