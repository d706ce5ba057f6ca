#!/usr/bin/env python3
"""check_x_run.py SOURCE_DIR WINEPREFIX DOC...

`./x run CMD` against the simulated controller, as a newcomer uses it: every transcript
in the DOCs that runs `./x run` (a fenced block of `$ ` command lines, each followed by
its output) gives the output it shows; ZELH8SIM_SCRIPT adds to the demo's script; CMD's
exit code comes back; two sessions side by side leave each other alone; a command whose
prefix is stopped under it never exits 0; and afterwards nothing of it is left running in
the prefix, unless another session (./x test, say) still holds it."""
import os
import re
import select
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


def started(command):
    """A long ./x run, once it has printed its first line (or None, within 60 s)."""
    process = subprocess.Popen(["bash", "-c", command], cwd=source, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    if not select.select([process.stdout], [], [], 60)[0]:
        process.kill()
        process.communicate()
        return None, ""
    return process, process.stdout.readline()


def finished(process, first):
    """Its exit code, its lines of output and its standard error, within 60 s."""
    try:
        out, err = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
    return process.returncode, (first + out).replace("\r", "").splitlines(), err


source, prefix, docs = sys.argv[1], sys.argv[2], sys.argv[3:]
wrapper = os.path.join(os.path.dirname(prefix), "wine-run.sh")
reply = "aa bb cc (3 bytes)"
long_read = "./x run h8cmd --repeat 40 --interval 250 read 0x60 0x10"

# Cut short: the prefix's server stopped under a command (here by hand) makes ./x run
# exit 75 with a line that says so, whatever Wine made of the command's own exit.
process, first = started(long_read)
if process is None:
    failures.append(f"{long_read} printed nothing within 60 s")
else:
    subprocess.run([wrapper, "--stop"])
    code, out, err = finished(process, first)
    if code != 75 or "it was cut short" not in err or len(out) >= 40:
        failures.append(f"{long_read} with its server stopped: exit code {code}, "
                        f"{len(out)} lines, stderr {err.strip()!r}")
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
# (Each run starts and stops the prefix's server, unless another session holds it: a few
# seconds.)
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

# A script that the simulator would refuse stops ./x run before the command runs, with the
# parser's words.
refused = subprocess.run(["bash", "-c", "./x run sh -c 'echo ran'"], cwd=source,
                         env=dict(os.environ, ZELH8SIM_SCRIPT="reply.11=05;reply.10=01 02"),
                         capture_output=True, text=True, timeout=120)
words = ('h8demo: the simulator\'s script is refused: ZELH8SIM_SCRIPT, item 2 "reply.10=01 02": '
         "' ' at 3 is no hex digit; expected pairs of hex digits")
if refused.returncode == 0 or "ran" in refused.stdout or words not in refused.stderr:
    failures.append(f"./x run with a refused script: exit code {refused.returncode}, "
                    f"output {refused.stdout!r}, stderr {refused.stderr!r}")

# Side by side: a second session that ends while the first still reads leaves it alone:
# every reply comes, and the exit code is 0.
process, first = started(long_read)
if process is None:
    failures.append(f"{long_read} printed nothing within 60 s")
else:
    beside = run("./x run h8cmd status")
    code, out, err = finished(process, first)
    if beside[0] != 0 or code != 0 or out != [reply] * 40:
        failures.append(f"{long_read} beside ./x run h8cmd status: exit codes {code} and "
                        f"{beside[0]}, {len(out)} lines, stderr {err.strip()!r}")

# Afterwards: the prefix's server is stopped when no other session holds the prefix, and
# left running for the one that does.
holders = subprocess.run([wrapper, "--others", "0"], capture_output=True, text=True).stdout.split()
server = subprocess.run([wrapper, "--server"], capture_output=True, text=True).stdout.strip()
if holders and not server:
    failures.append(f"./x run stopped the prefix's server while {holders} held the prefix")
if not holders and server:
    failures.append(f"the prefix's Wine server (process {server}) still runs after ./x run")
print(f"afterwards: holders {holders or 'none'}, server {server or 'stopped'}")
for failure in failures:
    print("FAIL:", failure)
print("PASS" if not failures else f"FAIL ({len(failures)} failed checks)")
sys.exit(1 if failures else 0)
