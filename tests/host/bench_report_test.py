#!/usr/bin/env python3
"""The bench's report (bench/report.py) from raw lines as bench_wine and bench_twin print
them: the bridge's summary, the many-bridges runs and the twin's figures come out as
tables with their headers, each row under them, not as bare lines beside the report."""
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


TWIN = """twin,direct: the 32-bit read through its own pipe,median 180.2,p90 190.0,p99 240.5,n 2000
twin,through the twin,median 290.0,p90 300.1,p99 380.9,n 2000
twin,(twin - direct) / bare at the median,1.050,target at most 1.10,met
twin,(twin - direct) / bare at p99,1.140,target at most 1.25,met
twin,the same round by round (median over the rounds),1.020
twin,wrong results,0
"""


class TwinTables(unittest.TestCase):
    def test_series_and_ratios_per_cpu_setting(self):
        with tempfile.TemporaryDirectory() as folder:
            results = pathlib.Path(folder)
            (results / "twin-1-cpu.csv").write_text(TWIN)
            (results / "twin-2-cpu.csv").write_text(TWIN)
            (results / "twin-all-cpus.csv").write_text(TWIN)
            tables = report.twin_tables(results)
        self.assertEqual([title for title, _, _ in tables],
                         ["The 64-bit twin under Wine, on 1 CPU (us)",
                          "The 64-bit twin's ratios, on 1 CPU",
                          "The 64-bit twin under Wine, on 2 CPUs (us)",
                          "The 64-bit twin's ratios, on 2 CPUs",
                          "The 64-bit twin under Wine, on all CPUs (us)",
                          "The 64-bit twin's ratios, on all CPUs"])
        _, header, series = tables[0]
        self.assertEqual(header, ["series", "median", "p90", "p99", "samples"])
        self.assertEqual(series[1], ["through the twin", "290.0", "300.1", "380.9", "2000"])
        _, header, ratios = tables[1]
        self.assertEqual(header, ["figure", "value", "target", "verdict"])
        self.assertEqual(ratios, [
            ["(twin - direct) / bare at the median", "1.050", "at most 1.10", "met"],
            ["(twin - direct) / bare at p99", "1.140", "at most 1.25", "met"],
            ["the same round by round (median over the rounds)", "1.020", "", ""],
            ["wrong results", "0", "", ""]])

    def test_none_without_the_twins_run(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(report.twin_tables(pathlib.Path(folder)), [])


SIMULATOR = """simulator,send-then-read through the stand-ins,747.80,700.10,800.20,2000
simulator,send-then-read through the simulator flavour,450.80,430.00,470.50,2000
simulator,flavour / stand-ins at the median,0.603,target at most 1.00,met
simulator,address space grown over the calls (bytes),stand-ins 0,flavour 0
simulator,wrong results,0
simulator64,send-then-read through the stand-ins,1166.40,1100.00,1200.00,2000
"""


class SimulatorTables(unittest.TestCase):
    def test_one_table_for_each_bitness(self):
        with tempfile.TemporaryDirectory() as folder:
            results = pathlib.Path(folder)
            (results / "simulator.csv").write_text(SIMULATOR)
            tables = report.simulator_tables(results)
            self.assertEqual([title for title, _, _ in tables],
                             ["The simulator flavour beside the stand-ins, 32-bit (us)",
                              "The simulator flavour beside the stand-ins, 64-bit, "
                              "through the twin (us)"])
            _, header, rows = tables[0]
            self.assertEqual(len(header), 5)
            self.assertEqual(rows[1], ["send-then-read through the simulator flavour",
                                       "450.80", "430.00", "470.50", "2000"])
            self.assertEqual(rows[2], ["flavour / stand-ins at the median", "0.603",
                                       "target at most 1.00", "met", ""])
            self.assertEqual(report.simulator_tables(pathlib.Path(folder) / "none"), [])


class DotnetTables(unittest.TestCase):
    def test_one_row_for_each_runtime(self):
        with tempfile.TemporaryDirectory() as folder:
            results = pathlib.Path(folder)
            (results / "dotnet.csv").write_text(
                "dotnet,32,622.60,622.00,0.60,0.10,16,16,0,1000\n"
                "dotnet,64,1178.25,1179.15,-0.90,-0.08,32,32,0,1000\n")
            (title, header, rows), = report.dotnet_tables(results)
            self.assertEqual(len(header), 9)
            self.assertEqual(rows[1], ["64-bit", "1178.25", "1179.15", "-0.90", "-0.08", "32",
                                       "32", "0", "1000"])
            self.assertEqual(report.dotnet_tables(results / "none"), [])


if __name__ == "__main__":
    unittest.main()
