#!/usr/bin/env python3
"""The bench's report (bench/report.py) from raw lines as bench_wine prints them: the
bridge's summary and the many-bridges runs come out as tables with their headers, each
row under them, not as bare lines beside the report."""
import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import report  # noqa: E402

OVERHEAD = """overhead,bridge: read through h8cmd serve,290.10,280.00,300.00,2000
bridge,own work (us): alone / by status / by read,4.50,7.50,25.30
bridge,own work as a share of the echo,0.0163,0.0271,0.0915
bridge,wrong results,0
"""
BRIDGES = """bridges,1,502.9,888.9,0.5671,0,0,1508
bridges,8,640.2,889.0,0.7201,0,0,1925
"""


class BridgeTables(unittest.TestCase):
    def test_each_table_with_its_header(self):
        with tempfile.TemporaryDirectory() as folder:
            results = pathlib.Path(folder)
            (results / "overhead.csv").write_text(OVERHEAD)
            (results / "bridges.csv").write_text(BRIDGES)
            tables = report.bridge_tables(results)
        (own_title, own_header, own_rows), (many_title, many_header, many_rows) = tables
        self.assertIn("0 wrong results", own_title)
        self.assertEqual(own_header, ["measured", "own work (us)", "share of the bare echo"])
        self.assertEqual([row[1:] for row in own_rows],
                         [["4.50", "0.0163"], ["7.50", "0.0271"], ["25.30", "0.0915"]])
        self.assertEqual([row[0].split(":")[0] for row in own_rows],
                         ["alone", "by status", "by read"])
        self.assertEqual(many_header, ["bridges", "transactions/s", "bus limit/s", "bus busy",
                                       "interleaved frames", "wrong results", "transactions"])
        self.assertEqual(many_rows, [["1", "502.9", "888.9", "0.5671", "0", "0", "1508"],
                                     ["8", "640.2", "889.0", "0.7201", "0", "0", "1925"]])
        for _, header, rows in tables:
            self.assertTrue(all(len(row) == len(header) for row in rows), rows)


if __name__ == "__main__":
    unittest.main()
