#!/usr/bin/env python3
"""The soak's figures: the growth per hour is a least-squares line through
the whole tree's PSS from minute 10 on, so that the start's ramp does not
count; the CPU mean leaves out minute 1, in all and by kind of process;
every renewal is listed."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
import soak_report  # noqa: E402


def run(pss_by_minute, renewals=()):
    minutes = [{"minute": m, "pss_mib": pss, "page_mib": {"Pss": pss / 2, "Pss_Anon": pss / 3},
                "cpu_s": 30.0 + m % 2, "x_cpu_s": 1.0,
                "cpu_by_kind_s": {"ui": 1.0 + m % 2, "web": 29.0}}
               for m, pss in enumerate(pss_by_minute, start=1)]
    return {"candidate": "c", "page": "p", "minutes": minutes, "renewals": list(renewals),
            "renewal_lines": [], "ended": None}


class SlopeTest(unittest.TestCase):
    def test_slopes_per_hour(self):
        cases = [
            ("flat", [(10, 500), (20, 500), (30, 500)], 0.0),
            ("a MiB a minute", [(10, 500), (11, 501), (12, 502)], 60.0),
            ("falling", [(10, 900), (40, 600)], -600.0),
            ("noise around a line", [(10, 499), (11, 502), (12, 501), (13, 504)], 84.0),
        ]
        for name, points, per_hour in cases:
            with self.subTest(name):
                self.assertAlmostEqual(soak_report.slope_per_hour(points), per_hour)

    def test_no_slope_without_two_minutes(self):
        self.assertIsNone(soak_report.slope_per_hour([]))
        self.assertIsNone(soak_report.slope_per_hour([(10, 500)]))
        self.assertIsNone(soak_report.slope_per_hour([(10, 500), (10, 600)]))


class SummaryTest(unittest.TestCase):
    def test_the_start_does_not_count(self):
        # Steep for nine minutes, then flat: no growth.
        s = soak_report.summary(run([100 * m for m in range(1, 10)] + [1000] * 21))
        self.assertAlmostEqual(s["growth"], 0.0)
        self.assertEqual((s["first"], s["min"], s["max"], s["last"]), (100, 100, 1000, 1000))
        # Minute 1 (the start) is left out of the CPU mean: 14 odd minutes of 2..30.
        self.assertAlmostEqual(s["cpu"], 30.0 + 14 / 29)

    def test_a_table_row_per_run_with_its_renewals(self):
        results = {"stamp": "s", "minutes": 30, "env": {}, "nproc": 15,
                   "runs": [run([500 + m for m in range(30)], [{"minute": 20, "pid": 7}])]}
        text = soak_report.markdown(results)
        self.assertIn("| c / p | 500 | 500–529 | 514 | 529 | 60.0 | 30.0 | 30.48 | 1 | no |", text)
        self.assertIn("- c / p: new page process at minute 20", text)

    def test_the_cpu_by_kind_of_process_leaves_out_minute_1(self):
        results = {"stamp": "s", "minutes": 3, "env": {}, "nproc": 15,
                   "runs": [run([500, 510, 520])]}
        # Minutes 2 and 3: the UI 1.0 and 2.0, the page's process 29 each.
        self.assertIn("| ui | web | X server |", soak_report.markdown(results))
        self.assertIn("| c / p | 1.50 | 29.00 | 1.00 |", soak_report.markdown(results))


if __name__ == "__main__":
    unittest.main()
