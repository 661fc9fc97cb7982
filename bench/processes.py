"""The measured processes' lifetimes: who is who, and ending a tree whole."""

import ctypes
import os
import signal
import time

from procstat import _stat, tree_pids


def same_process(pid, starttime):
    """The process `pid` is still the one that started at `starttime` and
    has not ended."""
    st = _stat(pid)
    if st is None or st[2] != starttime:
        return False
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            state = f.read().decode("latin-1").rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state not in ("Z", "X")


def identities(pids):
    """{pid: starttime} of the given pids that exist."""
    out = {}
    for pid in pids:
        st = _stat(pid)
        if st is not None:
            out[pid] = st[2]
    return out


def become_subreaper():
    """Orphans of the candidates become the harness's children, so that it
    can reap them (PR_SET_CHILD_SUBREAPER)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def reap(pids):
    for pid in pids:
        try:
            os.waitpid(pid, os.WNOHANG)
        except OSError:
            pass


def end_tree(proc, known=None, term_wait=3.0):
    """Ends a candidate started with start_new_session: SIGTERM to its pid,
    then SIGKILL to every remaining process of its tree (checked by pid and
    start time) and to its process group; reaps what it can."""
    ids = dict(known or {})
    ids.update(identities(tree_pids(proc.pid)))
    if proc.poll() is None:
        try:
            os.kill(proc.pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + term_wait
    while time.monotonic() < deadline:
        reap(p for p in ids if p != proc.pid)
        if proc.poll() is not None and not any(
                same_process(p, t) for p, t in ids.items() if p != proc.pid):
            break
        time.sleep(0.02)
    for pid, start in ids.items():
        if pid != proc.pid and same_process(pid, start):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
    if proc.poll() is None:
        proc.kill()
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass
    proc.wait()
    time.sleep(0.05)
    reap(p for p in ids if p != proc.pid)
