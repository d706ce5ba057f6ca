#!/usr/bin/env python3
"""check_x_run.py SOURCE_DIR WINEPREFIX DOC...

`./x run CMD` against the simulated controller, as a newcomer uses it: every transcript
in the DOCs that runs `./x run` (a fenced block of `$ ` command lines, each followed by
its output) gives the output it shows; ZELH8SIM_SCRIPT adds to the demo's script; CMD's
exit code comes back, and 177, a process that the simulator's kill_rate ended, is named;
two sessions side by side leave each other alone; a command whose prefix is stopped under
it never exits 0; Ctrl-C (INT to the process group) or TERM to ./x alone stops ./x run and
./x bench with 130 or 143 and nothing of theirs left running, and the bench cut short
writes no report; and afterwards nothing of it is left running in the prefix, unless
another session (./x test, say) still holds it."""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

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


def in_group(group):
    """The processes of a process group that are still alive (not zombies)."""
    alive = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            alive.append(int(pid))
    return alive


def stopped_by(command, signal_number, to_group, wait_for, limit=60):
    """Starts COMMAND (./x ...) in a process group of its own, waits (up to LIMIT s) for a
    line of its standard output that starts with WAIT_FOR, then sends the signal: to the
    whole group, as Ctrl-C does in a terminal, or to ./x alone, as kill does. Gives the
    exit code (None when it had not ended 30 s later), its lines of output, its standard
    error, and the processes of its group still alive 5 s after it ended."""
    process = subprocess.Popen(["bash", "-c", "exec " + command], cwd=source,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    seen, deadline = b"", time.monotonic() + limit
    pattern = re.compile(rb"^" + re.escape(wait_for.encode()), re.M)
    while not pattern.search(seen):
        if time.monotonic() > deadline:
            seen += f"(no line {wait_for!r} within {limit} s)\n".encode()
            break
        if select.select([process.stdout], [], [], 1)[0]:
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            seen += chunk
    (os.killpg if to_group else os.kill)(process.pid, signal_number)
    try:
        out, err = process.communicate(timeout=30)
        code = process.returncode
    except subprocess.TimeoutExpired:
        code, out, err = None, b"", b""
    lines = (seen + out).decode("utf-8", "replace").replace("\r", "").splitlines()
    err = err.decode("utf-8", "replace")
    end = time.monotonic() + 5
    while in_group(process.pid) and time.monotonic() < end:
        time.sleep(0.2)
    left = in_group(process.pid)
    if left or code is None:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
    return code, lines, err, left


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

# --64: the 64-bit prefix (the doctor's machine line says so) and its twin.
code, out = run("./x run --64 h8cmd doctor --dll build/win32/bin/x64/ZELH8w.dll")
if code != 0 or not any(l.startswith("ok      machine: x64 Windows") for l in out) or \
        not any("is the 64-bit twin" in l for l in out):
    failures.append(f"./x run --64 h8cmd doctor on the twin: exit code {code}, said {out!r}")

# A simulated kill ends the command with 177, and ./x run names it.
done = subprocess.run(["./x", "run", "h8cmd", "read", "0x60", "0x10"], cwd=source, text=True,
                      capture_output=True, timeout=120,
                      env=dict(os.environ, ZELH8SIM_SCRIPT="fault_seed=7;kill_rate=1000000"))
if done.returncode != 177 or "as kill_rate asks" not in done.stderr:
    failures.append(f"./x run with kill_rate=1000000: exit code {done.returncode}, stderr "
                    f"{done.stderr.strip()!r}")

# Stopped by a signal: ./x stops what it started, whatever the step, and exits 128 + the
# signal; the bench writes no report of a run cut short. (A bench's results from before
# are kept aside meanwhile.)
long_run = "./x run h8cmd --repeat 1000 --interval 100 read 0x60 0x10"
results = os.path.join(source, "build", "bench", "results")
kept = results + ".kept-by-x_run"
if os.path.isdir(results):
    shutil.rmtree(kept, ignore_errors=True)
    os.rename(results, kept)
try:
    for command, number, to_group, wait_for, words in [
            (long_run, signal.SIGINT, True, reply, "stopped by SIGINT"),
            (long_run, signal.SIGTERM, False, reply, "stopped by SIGTERM"),
            ("./x bench", signal.SIGINT, True, "== Wine: overhead and contention",
             "stopped by SIGINT")]:
        code, out, err, left = stopped_by(command, number, to_group, wait_for, limit=300)
        what = f"{command} stopped by {signal.Signals(number).name} " + \
            ("to its process group" if to_group else "to ./x alone")
        print(f"{what}: exit code {code}, {len(out)} lines, still running {left}")
        if code != 128 + number or words not in err or left or len(out) >= 1000:
            failures.append(f"{what}: exit code {code}, {len(out)} lines, processes still "
                            f"running {left}, stderr {err.strip()[-300:]!r}")
        if command == "./x bench" and os.path.exists(os.path.join(results, "report.md")):
            failures.append(f"{what}: it wrote a report of the run it cut short")
finally:
    if os.path.isdir(kept):
        shutil.rmtree(results, ignore_errors=True)
        os.rename(kept, results)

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
