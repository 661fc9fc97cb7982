#!/usr/bin/env python3
"""The benchmark's launch order is fair: within each (condition, page), over
as many runs as there are candidates, every candidate starts once in every
place of its block, and (for an even number of candidates) once right after
every other candidate. A start is slowed by the launches running before it,
so an order that repeats from run to run biases the medians."""

import collections
import itertools
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
import jobs  # noqa: E402

CONDITIONS = ["bare", "desktop", "desktop-warm", "desktop-wm"]
PAGES = ["static", "clock", "anim"]


def blocks(candidates, runs):
    """{(run, condition, page): [candidate, ...] in launch order}."""
    order = collections.defaultdict(list)
    for run_index, cond, page, cand, place in jobs.job_list(candidates, PAGES, runs, CONDITIONS):
        order[(run_index, cond, page)].append(cand)
        assert place == len(order[(run_index, cond, page)]) - 1
    return order


class JobOrderTest(unittest.TestCase):
    def test_every_candidate_starts_in_every_place_of_every_cell(self):
        for count in (2, 3, 4, 5):
            candidates = [f"c{i}" for i in range(count)]
            order = blocks(candidates, count)
            for cond, page in itertools.product(CONDITIONS, PAGES):
                with self.subTest(candidates=count, cell=(cond, page)):
                    places = collections.Counter(
                        (cand, order[(r, cond, page)].index(cand))
                        for r in range(count) for cand in candidates)
                    self.assertEqual(set(places.values()), {1}, places)
                    self.assertEqual(len(places), count * count)

    def test_every_candidate_follows_every_other_once_for_an_even_count(self):
        for count in (2, 4, 6):
            candidates = [f"c{i}" for i in range(count)]
            order = blocks(candidates, count)
            for cond, page in itertools.product(CONDITIONS, PAGES):
                with self.subTest(candidates=count, cell=(cond, page)):
                    pairs = collections.Counter(
                        pair for r in range(count)
                        for pair in zip(order[(r, cond, page)], order[(r, cond, page)][1:]))
                    self.assertEqual(len(pairs), count * (count - 1), pairs)
                    self.assertEqual(set(pairs.values()), {1}, pairs)

    def test_each_run_launches_every_candidate_once_per_block(self):
        order = blocks(["a", "b", "c", "d"], 5)
        self.assertEqual(len(order), 5 * len(CONDITIONS) * len(PAGES))
        for key, cands in order.items():
            self.assertEqual(sorted(cands), ["a", "b", "c", "d"], key)


if __name__ == "__main__":
    unittest.main()
