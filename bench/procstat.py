"""Process trees, CPU time and memory, read from /proc.

A candidate's tree is its pid plus every live process whose parent chain
(/proc/*/stat ppid) leads to it, plus any process still in its session.
"""

import array
import os
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")
_PFN_MASK = (1 << 55) - 1
_PRESENT = 1 << 63
_FILE_OR_SHARED = 1 << 61


def _stat(pid):
    """(ppid, sid, starttime, utime+stime, cutime+cstime) in ticks, or None."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            data = f.read().decode("latin-1")
    except OSError:
        return None
    fields = data[data.rindex(")") + 2:].split()
    # fields[0] is field 3 (state) of proc(5).
    ppid, sid = int(fields[1]), int(fields[3])
    utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
    return ppid, sid, int(fields[19]), utime + stime, cutime + cstime


def _all_stats():
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            st = _stat(int(name))
            if st is not None:
                stats[int(name)] = st
    return stats


def tree_pids(root, stats=None):
    """The root and its live descendants (by ppid), plus its session's members."""
    stats = stats if stats is not None else _all_stats()
    if root not in stats:
        return []
    children = {}
    for pid, st in stats.items():
        children.setdefault(st[0], []).append(pid)
    found, todo = set(), [root]
    while todo:
        pid = todo.pop()
        if pid in found:
            continue
        found.add(pid)
        todo.extend(children.get(pid, ()))
    found.update(pid for pid, st in stats.items() if st[1] == root)
    return sorted(found)


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def cpu_snapshot(pids):
    """{pid: (starttime, ticks)}, ticks = own CPU + that of reaped children."""
    snap = {}
    for pid in pids:
        st = _stat(pid)
        if st is not None:
            snap[pid] = (st[2], st[3] + st[4])
    return snap


def cpu_seconds_between(before, after):
    """CPU seconds used between two snapshots; a process new in `after`
    counts whole."""
    ticks = 0
    for pid, (start, t1) in after.items():
        t0 = before.get(pid)
        ticks += t1 - t0[1] if t0 is not None and t0[0] == start else t1
    return ticks / CLK_TCK


def _rollup(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[2] == "kB":
                    values[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return values


def _file_pfns(pid):
    """PFNs of the resident file and shared pages a process maps, each once
    per mapping that holds it (as the kernel's mapcount counts them)."""
    pfns = array.array("Q")
    try:
        with open(f"/proc/{pid}/maps") as maps:
            lines = maps.readlines()
        fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    except OSError:
        return pfns
    try:
        for line in lines:
            parts = line.split(maxsplit=5)
            if len(parts) < 5 or parts[4] == "0":
                continue  # anonymous: not shared with other trees
            start, end = (int(x, 16) for x in parts[0].split("-"))
            try:
                data = os.pread(fd, (end - start) // PAGE * 8, start // PAGE * 8)
            except OSError:
                continue
            entries = array.array("Q")
            entries.frombytes(data[: len(data) // 8 * 8])
            pfns.extend(e & _PFN_MASK for e in entries
                        if e & _PRESENT and e & _FILE_OR_SHARED and e & _PFN_MASK)
    finally:
        os.close(fd)
    return pfns


def _counts(pids):
    counts = {}
    for pid in pids:
        for pfn in _file_pfns(pid):
            counts[pfn] = counts.get(pfn, 0) + 1
    return counts


def cpu_by_name(before, after):
    """CPU seconds between two snapshots, summed by process name."""
    out = {}
    for pid in after:
        name = process_name(pid)
        secs = cpu_seconds_between({pid: before[pid]} if pid in before else {},
                                   {pid: after[pid]})
        out[name] = round(out.get(name, 0.0) + secs, 3)
    return out


def memory(pids, xserver_pids=()):
    """Memory of a process set, in KiB.

    pss: the sum of smaps_rollup Pss, as the kernel reports it now; it falls
    when other processes (concurrent launches, anyone else's programs) map
    the same library and font pages.
    pss_alone: the same sum as if the set and its X server were the only
    processes: anonymous Pss as reported, and each resident file or shared
    page split only among the mappings of the set and of the X server.
    """
    rollups = [_rollup(pid) for pid in pids]
    result = {"pss_kib": sum(r.get("Pss", 0) for r in rollups),
              "rss_kib": sum(r.get("Rss", 0) for r in rollups),
              "uss_kib": sum(r.get("Private_Clean", 0) + r.get("Private_Dirty", 0)
                             for r in rollups)}
    own = _counts(pids)
    if not own:  # page frame numbers read as 0 without CAP_SYS_ADMIN
        result["pss_alone_kib"] = None
        return result
    xserver = _counts(xserver_pids)
    shared_pages = sum(n / (n + xserver.get(pfn, 0)) for pfn, n in own.items())
    result["pss_alone_kib"] = round(sum(r.get("Pss_Anon", 0) for r in rollups)
                                    + shared_pages * PAGE / 1024)
    return result


def _task_runtimes(pids):
    """{tid: nanoseconds on a CPU} of every live thread of the given pids
    (/proc/PID/task/TID/schedstat, first field)."""
    out = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    out[int(tid)] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return out


class CpuSampler:
    """CPU time of changing sets of processes over a window, to the
    nanosecond: every thread's run time is read when the window opens, every
    `every` seconds, and when it closes; a thread counts from its first
    reading (0 if it began inside the window) to its last. A thread that
    ends between two readings loses at most that interval's time, where the
    clock-tick figures of /proc/PID/stat are 10 ms coarse.

    groups: {name: function returning the pids of that set now}."""

    def __init__(self, groups, every=0.25):
        self._groups = groups
        self._every = every
        self._first = {name: None for name in groups}
        self._last = {name: {} for name in groups}

    def _sample(self):
        for name, pids_fn in self._groups.items():
            now = _task_runtimes(pids_fn())
            if self._first[name] is None:
                self._first[name] = dict(now)
            self._last[name].update(now)

    def run_for(self, seconds):
        """Samples for `seconds`; returns {name: CPU seconds used meanwhile}."""
        deadline = time.monotonic() + seconds
        self._sample()
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            time.sleep(min(self._every, left))
            self._sample()
        return {name: sum(ns - self._first[name].get(tid, 0)
                          for tid, ns in self._last[name].items()) / 1e9
                for name in self._groups}
