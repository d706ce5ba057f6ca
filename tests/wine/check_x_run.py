#!/usr/bin/env python3
"""check_x_run.py SOURCE_DIR WINEPREFIX DOC...

`./x run CMD` against the simulated controller, as a newcomer uses it: every transcript
in the DOCs that runs `./x run` (a fenced block of `$ ` command lines, each followed by
its output) gives the output it shows; ZELH8SIM_SCRIPT adds to the demo's script; CMD's
exit code comes back; and afterwards nothing of it is left running in the prefix."""
import os
import re
import subprocess
import sys

failures = []


def run(command, env=None):
    done = subprocess.run(["bash", "-c", command], cwd=source, env=dict(os.environ, **(env or {})),
                          capture_output=True, text=True, timeout=120)
    if done.stderr.strip():
        print(f"  ({command.splitlines()[0]}: stderr {done.stderr.strip()!r})")
    return done.returncode, done.stdout.replace("\r", "").splitlines()


def transcripts(text):
    """(command, output lines) pairs of every block that runs ./x run. A command goes on
    over lines that end in a backslash, and over a here-document to its end marker."""
    for block in re.findall(r"^```\w*\n(.*?)^```", text, re.M | re.S):
        lines = block.splitlines()
        if not lines or not lines[0].startswith("$ ") or "./x run" not in block:
            continue
        pairs, heredoc, pending = [], None, False
        for line in lines:
            if pending:
                pairs[-1][0].append(line)
                if line == heredoc:
                    heredoc = None
            elif line.startswith("$ "):
                pairs.append(([line[2:]], []))
                marker = re.search(r"<<-?'?(\w+)'?", line)
                heredoc = marker.group(1) if marker else None
            else:
                pairs[-1][1].append(line)
            pending = line.endswith("\\") or heredoc is not None
        yield from (("\n".join(command), out) for command, out in pairs)


source, prefix, docs = sys.argv[1], sys.argv[2], sys.argv[3:]
for doc in docs:
    with open(doc, encoding="utf-8") as f:
        found = list(transcripts(f.read()))
    if not found:
        failures.append(f"{doc} shows no session of ./x run")
    for command, expected in found:
        print(f"{os.path.basename(doc)}: $ {command.splitlines()[0]}")
        code, out = run(command)
        if out != expected:
            failures.append(f"{doc}: {command!r} printed {out!r}")

# ZELH8SIM_SCRIPT's items come after the demo's: they add to them (empty adds nothing), a
# later item wins, and `clear` forgets those before it. The command's exit code is ./x's.
# (Each run starts and stops the prefix's server: a few seconds.)
cases = [
    ({}, "h8cmd read 0x60 0x12", 4, []),
    ({"ZELH8SIM_SCRIPT": ""}, "h8cmd read 0x60 0x10", 0, ["aa bb cc (3 bytes)"]),
    ({"ZELH8SIM_SCRIPT": "reply.11=05"}, "h8cmd read 0x60 0x10", 0, ["aa bb cc (3 bytes)"]),
    ({"ZELH8SIM_SCRIPT": "reply.12=07"}, "h8cmd read 0x60 0x12", 0, ["07 (1 byte)"]),
    ({"ZELH8SIM_SCRIPT": "clear;reply.11=05"}, "h8cmd read 0x60 0x10", 4, []),
    ({"ZELH8SIM_SCRIPT": "send_fail=1"}, "h8cmd send 0x60 0x20 1", 4, []),
    ({}, "sh -c 'exit 7'", 7, []),
]
for env, args, code, out in cases:
    got = run("./x run " + args, env)
    if got != (code, out):
        failures.append(f"{env} ./x run {args}: exit code and output {got!r}")

# Nothing left running: a persistent server starts for the prefix only when none runs.
probe = dict(os.environ, WINEPREFIX=prefix)
started = subprocess.run(["wineserver", "-p"], env=probe, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
subprocess.run(["wineserver", "-k"], env=probe, stderr=subprocess.DEVNULL)
subprocess.run(["wineserver", "-w"], env=probe, stderr=subprocess.DEVNULL)
if not started:
    failures.append("the prefix's Wine server still runs after ./x run")
for failure in failures:
    print("FAIL:", failure)
print("PASS" if not failures else f"FAIL ({len(failures)} failed checks)")
sys.exit(1 if failures else 0)
