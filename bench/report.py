"""Medians, comparisons with the floor and the Markdown tables."""

import statistics

ENGINE_FLOORS = ("floor", "floor-nocomp")
LUMENPANE = "lumenpane"

# (field, heading, format); lower is better for all of them
METRICS = [
    ("load_ms", "load ms", "{:.0f}"),
    ("first_frame_ms", "first frame ms", "{:.0f}"),
    ("content_ms", "page on screen ms", "{:.0f}"),
    ("pss_alone_mib", "PSS MiB", "{:.1f}"),
    ("cpu_tree_s", "CPU s / 20 s", "{:.2f}"),
    ("cpu_x_s", "X CPU s / 20 s", "{:.2f}"),
    ("cpu_desktop_s", "bus+WM CPU s / 20 s", "{:.2f}"),
]
# figures shown but not compared with the floor (higher is not worse)
SHOWN_ONLY = [("fps", "frames / s", "{:.1f}")]
KEY_METRICS = [
    ("f1_ms", "F1 → box ms", "{:.0f}"),
    ("f1_again_ms", "F1 again → box ms", "{:.0f}"),
    ("box_shown_ms", "box shown ms", "{:.0f}"),
    ("esc_gone_ms", "Escape → gone ms", "{:.0f}"),
    ("esc_tree_gone_ms", "Escape → tree gone ms", "{:.0f}"),
]


def values(results, candidate, page, field):
    return [r[field] for r in results
            if r["candidate"] == candidate and r["page"] == page and r.get(field) is not None]


def median(results, candidate, page, field):
    vals = values(results, candidate, page, field)
    return statistics.median(vals) if vals else None


def cell(vals, fmt):
    if not vals:
        return "–"
    med = fmt.format(statistics.median(vals))
    if len(vals) == 1:
        return med
    return f"{med} ({fmt.format(min(vals))}–{fmt.format(max(vals))})"


def best_floor(results, page, field):
    """(name, median) of the engine floor with the lowest median."""
    best = None
    for name in ENGINE_FLOORS:
        med = median(results, name, page, field)
        if med is not None and (best is None or med < best[1]):
            best = (name, med)
    return best


def _table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def main_table(results, candidates, page_names, runs):
    header = ["page", "candidate"] + [m[1] for m in METRICS + SHOWN_ONLY] + ["runs"]
    rows = []
    for page in page_names:
        for name in candidates:
            n = len([r for r in results if r["candidate"] == name and r["page"] == page
                     and r.get("load_ms") is not None])
            rows.append([page, name] + [cell(values(results, name, page, f), fmt)
                                        for f, _, fmt in METRICS + SHOWN_ONLY]
                        + [f"{n}/{runs}"])
    return _table(header, rows)


def key_table(results, page_names):
    header = ["page"] + [m[1] for m in KEY_METRICS] + ["misses"]
    rows = []
    for page in page_names:
        mine = [r for r in results if r["candidate"] == LUMENPANE and r["page"] == page]
        misses = sum(1 for r in mine for e in r.get("errors", ()) if "F1" in e or "Escape" in e
                     or "f1" in e)
        rows.append([page] + [cell(values(results, LUMENPANE, page, f), fmt)
                              for f, _, fmt in KEY_METRICS] + [str(misses)])
    return _table(header, rows)


def ratio_table(results, page_names):
    header = ["page", "figure", "lumenpane", "best floor", "ratio", "difference"]
    rows = []
    for page in page_names:
        for field, heading, fmt in METRICS:
            mine = median(results, LUMENPANE, page, field)
            best = best_floor(results, page, field)
            if mine is None or best is None:
                continue
            ratio = f"{mine / best[1]:.2f}×" if best[1] else "–"
            diff = mine - best[1]
            rows.append([page, heading, fmt.format(mine), f"{fmt.format(best[1])} ({best[0]})",
                         ratio, ("+" if diff >= 0 else "") + fmt.format(diff)])
    return _table(header, rows)


def _all_lumenpane(results, field):
    return [r[field] for r in results if r["candidate"] == LUMENPANE and r.get(field) is not None]


def targets(results, page_names):
    """[(target, figure text, holds)] for the aims this benchmark checks."""
    out = []

    def versus(page, field):
        mine, best = median(results, LUMENPANE, page, field), best_floor(results, page, field)
        return (mine, best) if mine is not None and best is not None else (None, None)

    for page in page_names:
        mine, best = versus(page, "load_ms")
        if mine is not None:
            out.append((f"load ≤ 1.05 × best floor ({page})",
                        f"{mine:.0f} ms vs {best[1]:.0f} ms ({best[0]}): {mine / best[1]:.2f}×",
                        mine <= 1.05 * best[1]))
    for page in page_names:
        mine, best = versus(page, "pss_alone_mib")
        if mine is not None:
            out.append((f"PSS ≤ best floor + 5 MiB ({page})",
                        f"{mine:.1f} vs {best[1]:.1f} MiB ({best[0]}): {mine - best[1]:+.1f} MiB",
                        mine <= best[1] + 5))
    for page in ("clock", "anim"):
        if page not in page_names:
            continue
        mine, best = versus(page, "cpu_tree_s")
        if mine is None:
            continue
        out.append((f"CPU ≤ best floor + 0.06 s per 20 s ({page})",
                    f"{mine:.2f} vs {best[1]:.2f} s ({best[0]}): {mine - best[1]:+.2f} s",
                    mine <= best[1] + 0.06 + 1e-9))
        # 1.0× to one decimal, as the target is written
        ratio = mine / best[1] if best[1] else float("inf")
        out.append((f"CPU ≤ 1.0× best floor ({page})",
                    f"{mine:.2f} vs {best[1]:.2f} s ({best[0]}): {ratio:.2f}×",
                    ratio < 1.05))
    for field, limit, name in (("esc_gone_ms", 100, "Escape → process gone ≤ 100 ms"),
                               ("f1_ms", 50, "F1 → box on screen ≤ 50 ms")):
        vals = _all_lumenpane(results, field)
        per_page = ", ".join(
            f"{p} {median(results, LUMENPANE, p, field):.0f}" for p in page_names
            if median(results, LUMENPANE, p, field) is not None)
        if vals:
            med = statistics.median(vals)
            out.append((f"{name} (median, all pages)",
                        f"{med:.0f} ms (max {max(vals):.0f}; by page: {per_page})", med <= limit))
    return out


def _by_condition(results, cond):
    return [r for r in results if r.get("condition", "bare") == cond]


def conditions_table(results, conditions, describe):
    rows = []
    for cond in conditions:
        mine = _by_condition(results, cond)
        rows.append([cond, describe.get(cond, ""), str(len(mine)),
                     cell([r["loadavg"] for r in mine if "loadavg" in r], "{:.1f}")])
    return _table(["condition", "what", "launches", "load average at start (1 min)"], rows)


def load_by_run_table(results, runs):
    rows = []
    for run in range(runs):
        mine = [r for r in results if r.get("run") == run]
        rows.append([str(run + 1), cell([r["loadavg"] for r in mine if "loadavg" in r], "{:.1f}"),
                     cell([r["loadavg_end"] for r in mine if "loadavg_end" in r], "{:.1f}")])
    return _table(["run", "load average at launch start", "after the CPU window"], rows)


def extra_candidates(candidates):
    return [c for c in candidates if c != LUMENPANE and c not in ENGINE_FLOORS
            and not c.startswith("floor")]


def stretch_rows(results, candidates, page_names):
    """lumenpane's animation CPU against each further candidate (a browser)."""
    rows = []
    for other in extra_candidates(candidates):
        for page in page_names:
            mine, theirs = median(results, LUMENPANE, page, "cpu_tree_s"), median(
                results, other, page, "cpu_tree_s")
            if page != "anim" or mine is None or theirs is None:
                continue
            rows.append((f"stretch: CPU below {other} ({page})",
                         f"{mine:.2f} vs {theirs:.2f} s: {mine - theirs:+.2f} s", mine < theirs))
    return rows


def summary_table(results, conditions, candidates, page_names):
    rows = []
    for cond in conditions:
        mine = _by_condition(results, cond)
        for target, figure, ok in targets(mine, page_names) + stretch_rows(mine, candidates,
                                                                          page_names):
            rows.append([cond, target, figure, "holds" if ok else "**fails**"])
    return _table(["condition", "target", "figure (medians)", "verdict"], rows)


def markdown(results, candidates, page_names, runs, header_lines, conditions=("bare",),
             describe=None):
    parts = list(header_lines)
    parts += ["", "### Conditions", "", conditions_table(results, conditions, describe or {}),
              "", "### Machine load by run", "", load_by_run_table(results, runs)]
    for cond in conditions:
        mine = _by_condition(results, cond)
        parts += ["", f"### {cond}: medians (min–max)", "",
                  main_table(mine, candidates, page_names, runs)]
        if any(r["candidate"] == LUMENPANE for r in mine):
            parts += ["", f"### {cond}: lumenpane against the best engine floor (medians)", "",
                      ratio_table(mine, page_names), "",
                      f"### {cond}: lumenpane keys (median, min–max)", "",
                      key_table(mine, page_names)]
    if any(r["candidate"] == LUMENPANE for r in results):
        parts += ["", "### Targets", "", summary_table(results, conditions, candidates,
                                                        page_names)]
    return "\n".join(parts) + "\n"
