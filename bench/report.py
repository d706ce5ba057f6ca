#!/usr/bin/env python3
"""Gathers one benchmark run's raw results into a table (printed, and written as Markdown
and CSV) and a plot of the contention figures (SVG).

    report.py RESULTS_DIR STACK_DIR

RESULTS_DIR holds allocations.csv, overhead.csv (the bridge's summary included),
contention.csv, bridges.csv, simulator.csv, dotnet.csv, the twin's twin-CPUS.csv (./x bench wow64) and the callgrind
outputs cg.CASE.ROUNDS; STACK_DIR is searched for the DLL's call-graph files (*.ci, from
-fcallgraph-info=su), which carry each routine's -fstack-usage frame and its calls."""
import csv
import pathlib
import re
import sys

BUS_KHZ = 100


def call_bits(count):
    """One I2C call: start, address byte, 9 bit times per byte, stop."""
    return 1 + 9 * (1 + count) + 1


# Bytes per I2C call of each benchmarked transaction (ready controller).
TRANSACTIONS = {
    "read3": ("H8SendCommandThenRead, 3-byte reply", [1, 1, 1, 1, 5]),
    "wdata2": ("H8SendCommandWData, 2 data bytes", [1, 1, 2, 1]),
    "wdata253": ("H8SendCommandWData, 253 data bytes", [1, 1, 253, 1]),
}


def bus_us(calls):
    return sum(call_bits(n) for n in calls) * 1000.0 / BUS_KHZ


def callgrind(path):
    """(instructions in the library's own sources, all instructions) of one profile."""
    own = total = 0
    line_re = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(\S+?):")
    import subprocess
    out = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", str(path)],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if "PROGRAM TOTALS" in line:
            total = int(line.split()[0].replace(",", ""))
            continue
        m = line_re.match(line)
        if m and (m.group(2).startswith("src/") or "/src/" in m.group(2)):
            own += int(m.group(1).replace(",", ""))
    return own, total


NODE_RE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE_RE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME_RE = re.compile(r"\\n(\d+) bytes \(([\w,]+)\)")


def call_graph(stack_dir):
    """The DLL's measured call graph, from gcc's -fcallgraph-info=su files (*.ci), one per
    object: {symbol: (name, frame bytes or None for a routine outside the library,
    frame kind)}, and {symbol: set of callees}. A routine that the compiler inlined has no
    node of its own: its frame is part of its caller's."""
    nodes, edges = {}, {}
    for ci in pathlib.Path(stack_dir).rglob("*.ci"):
        text = ci.read_text()
        for title, label in NODE_RE.findall(text):
            # C names (the exports, the platform) are their own titles, less any stdcall
            # suffix; C++ names are read from the label's signature.
            # gcc leaves a variadic routine's label with ")" alone: then the mangled name's
            # first identifier is the name.
            signature = label.split("\\n")[0]
            plain = re.match(r"_Z(\d+)", title)
            if title.startswith("_Z") and "(" in signature:
                name = re.sub(r"\(.*", "", signature).split()[-1]
            elif plain:
                start = plain.end()
                name = title[start:start + int(plain.group(1))]
            elif title.startswith("_Z"):
                name = title
            else:
                name = re.sub(r"@\d+$", "", title)
            frame = FRAME_RE.search(label)
            if frame:
                nodes[title] = (name, int(frame.group(1)), frame.group(2))
            else:
                nodes.setdefault(title, (name, None, "outside"))
        for source, target in EDGE_RE.findall(text):
            edges.setdefault(source, set()).add(target)
    return nodes, edges


def stack_usage(stack_dir):
    """(export, own frame, deepest stack through the library, that path) per export. Calls
    that leave the library (the platform, i2cW.dll, the run-time) count 0: their stacks
    are theirs."""
    nodes, edges = call_graph(stack_dir)
    if not nodes:
        sys.exit(f"report.py: no -fcallgraph-info files (*.ci) under {stack_dir}")

    def deepest(symbol, seen=()):
        name, frame, _ = nodes.get(symbol, (symbol, None, "outside"))
        if frame is None:
            return 0, []
        below = [deepest(c, seen + (symbol,)) for c in sorted(edges.get(symbol, ())) if c not in seen]
        depth, path = max(below, default=(0, []), key=lambda b: b[0])
        return frame + depth, [name] + path

    by_name = {name: title for title, (name, frame, _) in nodes.items() if frame is not None}
    unbounded = sorted(n for n, f, kind in nodes.values() if f is not None and kind == "dynamic")
    if unbounded:
        print(f"note: frames of unbounded size (not counted beyond their static part): {unbounded}")
    rows = []
    for export in ["H8DLL_loaded", "H8SendCommandWData", "H8SendCommandThenRead",
                   "H8SendCommandWDataThenRead", "DllMain"]:
        title = by_name.get(export)
        if title is None:
            sys.exit(f"report.py: {export} is not in the measured call graph")
        depth, path = deepest(title)
        rows.append((export, nodes[title][1], depth, " > ".join(path)))
    return rows


def svg_plot(rows, path):
    """Two panels: transactions per second against the bus limit, and the bus's busy
    fraction against the limit that the platform's per-transaction cost allows."""
    w, h, pad = 360, 240, 48
    procs = [int(r["processes"]) for r in rows]
    xs = {p: pad + i * (w - 2 * pad) / max(1, len(procs) - 1) for i, p in enumerate(procs)}

    def panel(x0, title, series, ymax, fmt):
        out = [f'<g transform="translate({x0},0)">',
               f'<text x="{w/2}" y="18" text-anchor="middle" font-size="13">{title}</text>',
               f'<line x1="{pad}" y1="{h-pad}" x2="{w-pad}" y2="{h-pad}" stroke="black"/>',
               f'<line x1="{pad}" y1="{pad-10}" x2="{pad}" y2="{h-pad}" stroke="black"/>']
        for p in procs:
            out.append(f'<text x="{xs[p]}" y="{h-pad+16}" text-anchor="middle" font-size="11">{p}</text>')
        out.append(f'<text x="{w/2}" y="{h-8}" text-anchor="middle" font-size="11">client processes</text>')
        for frac in (0, 0.5, 1):
            y = h - pad - frac * (h - 2 * pad - 10)
            out.append(f'<text x="{pad-4}" y="{y+4}" text-anchor="end" font-size="10">{fmt(frac*ymax)}</text>')
        for label, values, colour, dash in series:
            pts = " ".join(f"{xs[p]},{h - pad - v / ymax * (h - 2 * pad - 10)}" for p, v in zip(procs, values))
            out.append(f'<polyline points="{pts}" fill="none" stroke="{colour}" stroke-width="2" stroke-dasharray="{dash}"/>')
        for i, (label, _, colour, dash) in enumerate(series):
            y = h - pad - 34 + 14 * i  # low in the panel, below the curves
            out.append(f'<line x1="{pad+8}" y1="{y}" x2="{pad+28}" y2="{y}" stroke="{colour}" stroke-width="2" stroke-dasharray="{dash}"/>'
                       f'<text x="{pad+32}" y="{y+4}" font-size="10">{label}</text>')
        out.append("</g>")
        return out

    tps = [float(r["transactions_per_s"]) for r in rows]
    limit = [float(r["bus_limit_per_s"]) for r in rows]
    busy = [float(r["busy_fraction"]) for r in rows]
    busy_limit = [float(r["busy_limit"]) for r in rows]
    body = panel(0, "transactions per second", [("measured", tps, "#1f77b4", ""),
                 ("bus limit (100 kHz)", limit, "#d62728", "5,3")],
                 -(-max(limit + tps) * 1.1 // 100) * 100, lambda v: f"{v:.0f}")
    body += panel(w, "bus busy fraction", [("measured", busy, "#1f77b4", ""),
                  ("limit: lock and status read", busy_limit, "#d62728", "5,3")],
                  1.0, lambda v: f"{v:.1f}")
    path.write_text(f'<svg xmlns="http://www.w3.org/2000/svg" width="{2*w}" height="{h}" '
                    f'font-family="sans-serif">\n<rect width="100%" height="100%" fill="white"/>\n'
                    + "\n".join(body) + "\n</svg>\n")


def bridge_tables(results):
    """The bridge's tables: what it adds to a request, measured three ways (bench_wine's
    summary rows in overhead.csv), and 1 to 8 bridges sharing the bus (bridges.csv); each
    (title, header, rows)."""
    summary = {row[1]: row[2:] for row in csv.reader((results / "overhead.csv").open())
               if row and row[0] == "bridge"}
    us = summary["own work (us): alone / by status / by read"]
    shares = summary["own work as a share of the echo"]
    wrong = summary["wrong results"][0]
    ways = ["alone: its request handling, exports answering at once",
            "by status: a status request less the bare echo",
            "by read: a read less the bare echo and the direct read"]
    own = [[way, f"{float(u):.2f}", f"{float(share):.4f}"]
           for way, u, share in zip(ways, us, shares)]
    many = [row[1:] for row in csv.reader((results / "bridges.csv").open())
            if row and row[0] == "bridges"]
    return [(f"The bridge (h8cmd serve): its own work per request ({wrong} wrong results)",
             ["measured", "own work (us)", "share of the bare echo"], own),
            ("Many bridges on the 100 kHz bus, mixed calls",
             ["bridges", "transactions/s", "bus limit/s", "bus busy", "interleaved frames",
              "wrong results", "transactions"], many)]


def twin_tables(results):
    """The 64-bit twin's tables (./x bench wow64), one pair for each CPU setting that the
    run had (twin-NAME.csv): its series, and its ratios against their targets."""
    tables = []
    for path in sorted(results.glob("twin-*.csv")):
        series, ratios = [], []
        for row in csv.reader(path.open()):
            if not row or row[0] != "twin":
                continue
            if len(row) == 6 and row[2].startswith("median "):
                series.append([row[1]] + [cell.split(" ", 1)[1] for cell in row[2:]])
            else:
                target = row[3].replace("target ", "") if len(row) > 3 else ""
                ratios.append([row[1], row[2], target, row[4] if len(row) > 4 else ""])
        # twin-1-cpu, twin-2-cpu, twin-all-cpus (./x's twin_bench)
        count = path.stem[len("twin-"):].split("-")[0]
        name = "1 CPU" if count == "1" else f"{count} CPUs"
        tables.append((f"The 64-bit twin under Wine, on {name} (us)",
                       ["series", "median", "p90", "p99", "samples"], series))
        tables.append((f"The 64-bit twin's ratios, on {name}",
                       ["figure", "value", "target", "verdict"], ratios))
    return tables


def simulator_tables(results):
    """The simulator flavour beside the stand-ins (simulator.csv: bench_wine's rows, then
    bench_twin's under ./x bench wow64): one table for each bitness that the run had."""
    path = results / "simulator.csv"
    if not path.exists():
        return []
    sections = {}
    for row in csv.reader(path.open()):
        if len(row) < 3 or not row[0].startswith("simulator"):
            continue
        cells = row[2:] + [""] * (4 - len(row[2:]))
        sections.setdefault(row[0], []).append([row[1]] + cells[:4])
    titles = {"simulator": "32-bit", "simulator64": "64-bit, through the twin"}
    return [(f"The simulator flavour beside the stand-ins, {titles.get(name, name)} (us)",
             ["series or figure", "median or value", "p10", "p90", "samples"], rows)
            for name, rows in sections.items()]


def dotnet_tables(results):
    """The managed API against the export called directly (dotnet.csv: ApiBench's rows,
    one for each runtime that the run had)."""
    path = results / "dotnet.csv"
    if not path.exists():
        return []
    rows = [[f"{row[1]}-bit"] + row[2:] for row in csv.reader(path.open())
            if len(row) == 10 and row[0] == "dotnet"]
    return [("The managed API (ZELH8w.Net): a send-then-read against the export called "
             "directly, in one process (us, medians)",
             ["process", "API", "direct", "added", "added % of direct (target 2)",
              "API bytes per call", "its payload array's bytes", "direct bytes per call",
              "rounds"], rows)] if rows else []


def main():
    results = pathlib.Path(sys.argv[1])
    stack_dir = sys.argv[2]
    md, flat = [], []

    def table(title, header, rows):
        md.append(f"### {title}\n")
        md.append("| " + " | ".join(header) + " |")
        md.append("|" + "---|" * len(header))
        for r in rows:
            md.append("| " + " | ".join(str(c) for c in r) + " |")
            flat.append([title] + [str(c) for c in r])
        md.append("")

    # Overhead under Wine.
    over = {}
    for row in csv.reader((results / "overhead.csv").open()):
        if row and row[0] == "overhead" and len(row) >= 6:
            over[row[1]] = tuple(float(v) for v in row[2:5]) + (int(row[5]),)
    rows = []
    for name, (median, p10, p90, n) in over.items():
        rows.append([name, f"{median:.1f}", f"{p10:.1f} to {p90:.1f}", n])
    table("Per transaction under Wine, simulated controller answering at once (us)",
          ["calls", "median", "p10 to p90", "samples"], rows)
    lib_r, bare_r = over["library H8SendCommandThenRead"][0], over["bare read"][0]
    lib_s, bare_s = over["library H8SendCommandWData"][0], over["bare send"][0]
    # The library takes both of the lock's names: two cycles, and a read reads the clock
    # before each wait.
    lock = over["platform: both names' lock cycle (first then global)"][0]
    clock = over["platform: GetTickCount"][0]
    fmt = over["platform: one wsprintfA"][0]
    parts = ["CreateMutexA (named)", "WaitForSingleObject", "ReleaseMutex", "CloseHandle",
             "security descriptor (2 calls)"]
    by_call = 2 * sum(over["platform: " + p][0] for p in parts)
    table("What the library adds under Wine (us, medians)",
          ["transaction", "library", "bare", "added", "library / bare",
           "explained by: both names' lock cycle", "lock, call by call", "+ clock and formatting"],
          [["H8SendCommandThenRead", f"{lib_r:.1f}", f"{bare_r:.1f}", f"{lib_r-bare_r:.1f}",
            f"{lib_r/bare_r:.2f}", f"{lock:.1f}", f"{by_call:.1f}",
            f"2 GetTickCount = {2*clock:.1f}, 1 sprintf (status trace)"],
           ["H8SendCommandWData (2 bytes)", f"{lib_s:.1f}", f"{bare_s:.1f}", f"{lib_s-bare_s:.1f}",
            f"{lib_s/bare_s:.1f}", f"{lock:.1f}", f"{by_call:.1f}",
            f"3 wsprintfA = {3*fmt:.1f}"]])

    # Instructions on the host.
    rows = []
    for case, (label, calls) in TRANSACTIONS.items():
        files = sorted(results.glob(f"cg.{case}.*"), key=lambda p: int(p.suffix[1:]))
        (own0, all0), (own1, all1) = callgrind(files[0]), callgrind(files[-1])
        rounds = int(files[-1].suffix[1:]) - int(files[0].suffix[1:])
        own, total = (own1 - own0) / rounds, (all1 - all0) / rounds
        bus = bus_us(calls)
        rows.append([label, f"{own:.0f}", f"{total:.0f}", f"{bus:.0f}",
                     f"{own / (bus * 1000) * 100:.4f}%", f"{total / (bus * 1000) * 100:.4f}%"])
    table("Library's own instructions per transaction (host, callgrind, null platform)",
          ["transaction", "library's own code", "with platform and formatting",
           "bus time at 100 kHz (us)", "own / bus (1 instr = 1 ns)", "all / bus"], rows)

    # Contention.
    # Outside the bus but inside the lock, per transaction of the half-and-half mix: the
    # lock's own cycle (its hand-off) and, for the reads, the status read of the device.
    ioctl = over["platform: one DeviceIoControl"][0]
    locked_platform_us = lock + 0.5 * ioctl
    crow = []
    names = ["processes", "transactions_per_s", "busy_fraction", "longest_wait_us",
             "longest_call_us", "interleaved", "wrong", "bus_us_per_transaction",
             "bus_limit_per_s", "platform_gap_us", "transactions"]
    for row in csv.reader((results / "contention.csv").open()):
        if row and row[0] == "contention":
            r = dict(zip(names, row[1:]))
            bus_t, gap = float(r["bus_us_per_transaction"]), float(r["platform_gap_us"])
            r["busy_limit"] = f"{bus_t / (bus_t + locked_platform_us):.3f}"
            crow.append(r)
    table("Bus sharing under contention, 100 kHz model, mixed calls",
          ["processes", "transactions/s", "bus limit/s", "bus busy",
           f"busy limit (both names' lock cycle + half a status read = {locked_platform_us:.0f} us)",
           "measured gap per transaction (us)", "longest wait (ms)", "longest call (ms)",
           "interleaved frames", "wrong results"],
          [[r["processes"], f'{float(r["transactions_per_s"]):.0f}', f'{float(r["bus_limit_per_s"]):.0f}',
            f'{float(r["busy_fraction"]):.3f}', r["busy_limit"], f'{float(r["platform_gap_us"]):.0f}',
            f'{float(r["longest_wait_us"])/1000:.1f}', f'{float(r["longest_call_us"])/1000:.1f}',
            r["interleaved"], r["wrong"]] for r in crow])
    svg_plot(crow, results / "contention.svg")

    for title, header, rows in (bridge_tables(results) + twin_tables(results) +
                               simulator_tables(results) + dotnet_tables(results)):
        table(title, header, rows)

    # Memory.
    rows = [[r["path"], r["result"], r["allocations"]]
            for r in csv.DictReader((results / "allocations.csv").open())]
    table("Heap allocations per export path (host, counting allocator)",
          ["path", "result", "allocations"], rows)
    table("Stack per export (32-bit DLL, -fstack-usage and -fcallgraph-info, bytes)",
          ["export", "own frame", "deepest path through the library", "that path"],
          [list(row) for row in stack_usage(stack_dir)])

    text = "\n".join(md)
    (results / "report.md").write_text(text)
    with (results / "report.csv").open("w", newline="") as f:
        csv.writer(f).writerows(flat)
    print(text)
    print(f"written: {results/'report.md'}, {results/'report.csv'}, {results/'contention.svg'}")


if __name__ == "__main__":
    main()
