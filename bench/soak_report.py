"""Tables of a soak run (bench/soak.py): PSS and CPU per minute, and the
growth per hour after the first minutes, fitted by least squares."""

import json
import os
import sys

SETTLE_MINUTES = 10


def slope_per_hour(points):
    """The least-squares slope of [(minute, MiB)], in MiB an hour, or None."""
    if len(points) < 2:
        return None
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    var = sum((x - mx) ** 2 for x, _ in points)
    if var == 0:
        return None
    return sum((x - mx) * (y - my) for x, y in points) / var * 60


def label(run):
    return f"{run['candidate']} / {run['page']}"


def progress_line(minute, runs):
    cells = []
    for run in runs:
        m = run.minutes[-1]
        cells.append(f"{run.name}/{run.page} {m['pss_mib']:.0f} MiB {m['cpu_s']:.1f} s")
    return f"min {minute:3d}: " + " | ".join(cells)


def summary(run):
    minutes = run["minutes"]
    after = [(m["minute"], m["pss_mib"]) for m in minutes if m["minute"] >= SETTLE_MINUTES]
    page_after = [(m["minute"], m["page_mib"]["Pss"]) for m in minutes
                  if m["minute"] >= SETTLE_MINUTES]
    cpu = [m["cpu_s"] for m in minutes if m["minute"] > 1]
    pss = [m["pss_mib"] for m in minutes]
    return {"first": pss[0] if pss else None, "last": pss[-1] if pss else None,
            "min": min(pss) if pss else None, "max": max(pss) if pss else None,
            "mean": sum(pss) / len(pss) if pss else None,
            "growth": slope_per_hour(after), "page_growth": slope_per_hour(page_after),
            "cpu": sum(cpu) / len(cpu) if cpu else None}


def fmt(value, digits=0):
    return "–" if value is None else f"{value:.{digits}f}"


def summary_table(results):
    lines = [f"| candidate / page | PSS min 1 | min–max | mean | PSS last | growth MiB/h after min "
             f"{SETTLE_MINUTES} (tree) | (page process) | CPU s/min | renewals | ended |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
    for run in results["runs"]:
        s = summary(run)
        ended = run["ended"]
        lines.append(
            f"| {label(run)} | {fmt(s['first'])} | {fmt(s['min'])}–{fmt(s['max'])} | "
            f"{fmt(s['mean'])} | {fmt(s['last'])} | {fmt(s['growth'], 1)} | {fmt(s['page_growth'], 1)} | "
            f"{fmt(s['cpu'], 2)} | {len(run['renewals'])} | "
            f"{'no' if ended is None else 'min %d, code %s' % (ended['minute'], ended['code'])} |")
    return "\n".join(lines)


def cpu_kind_table(results):
    """The mean CPU a minute of each kind of process (after the first
    minute): where a candidate's CPU goes."""
    runs = results["runs"]
    kinds = sorted({k for r in runs for m in r["minutes"] for k in m.get("cpu_by_kind_s", {})})
    if not kinds:
        return ""
    lines = ["| candidate / page | " + " | ".join(kinds) + " | X server |",
             "|---|" + "---:|" * (len(kinds) + 1)]
    for r in runs:
        later = [m for m in r["minutes"] if m["minute"] > 1] or r["minutes"]
        n = len(later) or 1
        cells = [fmt(sum(m.get("cpu_by_kind_s", {}).get(k, 0) for m in later) / n, 2)
                 for k in kinds]
        cells.append(fmt(sum(m["x_cpu_s"] for m in later) / n, 2))
        lines.append(f"| {label(r)} | " + " | ".join(cells) + " |")
    return "CPU s a minute by process, after minute 1:\n\n" + "\n".join(lines)


def minute_table(results, every=1):
    runs = results["runs"]
    header = "| min | " + " | ".join(f"{label(r)} PSS / page anon / CPU" for r in runs) + " |"
    lines = [header, "|---:|" + "---:|" * len(runs)]
    count = max((len(r["minutes"]) for r in runs), default=0)
    for i in range(count):
        minute = i + 1
        if minute % every and minute != 1 and i != count - 1:
            continue
        cells = []
        for r in runs:
            m = r["minutes"][i] if i < len(r["minutes"]) else None
            cells.append("–" if m is None else
                         f"{m['pss_mib']:.0f} / {m['page_mib']['Pss_Anon']:.0f} / "
                         f"{m['cpu_s']:.1f}")
        lines.append(f"| {minute} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def renewal_lines(results):
    out = []
    for run in results["runs"]:
        for r in run["renewals"]:
            out.append(f"- {label(run)}: new page process at minute {r['minute']}")
        for line in run["renewal_lines"]:
            out.append(f"- {label(run)}: `{line}`")
        for f in run.get("frames", []):
            out.append(f"- {label(run)}: {f['frames']} screenshots from {f['times_s'][0]} s to "
                       f"{f['times_s'][-1]} s around the line at {f['at_s']} s; at most "
                       f"{100 * f['most_differing']:.1f} % of the 64x36 cells differ from the "
                       f"last one a second before it; `{os.path.basename(f['sheet'])}`")
    return "\n".join(out) or "- none"


def markdown(results, every=None):
    every = every or (1 if results["minutes"] <= 30 else 5)
    return "\n\n".join(part for part in [
        f"Soak {results['stamp']}, {results['minutes']} min, {results['nproc']} cores"
        + (f", lumenpane environment {results['env']}" if results["env"] else ""),
        summary_table(results),
        cpu_kind_table(results),
        "PSS MiB of the whole tree / Pss_Anon MiB of the page's process / CPU s of the tree "
        "in that minute:",
        minute_table(results, every),
        "Renewals:\n" + renewal_lines(results)] if part) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        print(markdown(json.load(f)))
