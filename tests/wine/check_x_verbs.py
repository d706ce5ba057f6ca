#!/usr/bin/env python3
"""check_x_verbs.py SOURCE_DIR

./x as a command-line program: `./x --help` and every verb's --help answer at once with
exit code 0 and say what each thing means (./x soak --help each option that h8soak
reads); a bad command line is refused with exit code 2 before anything is built or run.
Each call has 30 s; one that runs on instead (a verb that took --help for a go) is
stopped with everything it started, and fails."""
import os
import re
import signal
import subprocess
import sys

source = sys.argv[1]
VERBS = ["demo", "test", "build", "run", "package", "bench", "soak", "setup"]
failures = []


def x(*args):
    """(exit code, stdout, stderr) of ./x ARGS, in a process group of its own."""
    process = subprocess.Popen([os.path.join(source, "x"), *args], cwd=source, text=True,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        return None, "", "still running after 30 s"
    return process.returncode, out, err


# Help: exit code 0, on standard output, the verb's usage line and what it means.
code, out, err = x("--help")
listed = re.findall(r"^  (\w+) +\S", out, re.M)
if code != 0 or listed != VERBS or "130" not in out or "143" not in out:
    failures.append(f"./x --help: exit code {code}, verbs {listed}, said {out + err!r}")
for args in (["-h"], ["help"]):
    if x(*args) != (0, out, ""):
        failures.append(f"./x {' '.join(args)} is not ./x --help")
for verb in VERBS:
    for args in ([verb, "--help"], [verb, "-h"], ["help", verb]):
        code, text, err = x(*args)
        lines = text.splitlines()
        if code != 0 or not lines or not lines[0].startswith(f"usage: ./x {verb}") or \
                len(lines) < 2 or err:
            failures.append(f"./x {' '.join(args)}: exit code {code}, said {text + err!r}")

# Every option that h8soak reads, with its meaning after it.
with open(os.path.join(source, "tests", "soak", "soak_main.cpp"), encoding="utf-8") as f:
    options = sorted(set(re.findall(r'option == "(--[\w-]+)"', f.read())) - {"--driver"})
code, text, _ = x("soak", "--help")
for option in options + ["--prefix"]:
    if not re.search(rf"^  {option}( \S+)? +\w.{{10,}}$", text, re.M):
        failures.append(f"./x soak --help gives no meaning for {option}")
if not options:
    failures.append("found no option in tests/soak/soak_main.cpp")

# Refused, with exit code 2 and a line that names what is wrong.
refused = [
    ([], "usage: ./x VERB"),
    (["bogus"], "no verb bogus"),
    (["help", "bogus"], "no verb bogus"),
    (["build", "extra"], "build takes no arguments"),
    (["test", "--slow"], "test takes no arguments"),
    (["demo", "now"], "demo takes no arguments"),
    (["setup", "-y"], "setup takes no arguments"),
    (["bench", "wow32"], "bench: unknown argument wow32"),
    (["bench", "wow64", "more"], "bench takes wow64 or nothing"),
    (["soak", "--bogus"], "soak: unknown option --bogus"),
    (["soak", "--seed"], "soak: --seed needs a value"),
    (["soak", "--prefix", "48"], "soak: --prefix takes 32 or 64"),
    (["soak", "--prefix", "32", "--slow", "--minute", "1"], "soak: unknown option --minute"),
    (["run"], "run: which command?"),
    (["run", "--32", "h8cmd", "status"], "run: unknown option --32"),
    (["package", "--sign"], "package: unknown option --sign"),
]
for args, words in refused:
    code, out, err = x(*args)
    if code != 2 or words not in err or out:
        failures.append(f"./x {' '.join(args)}: exit code {code}, stdout {out!r}, "
                        f"stderr {err!r}; expected 2 and {words!r}")

for failure in failures:
    print("FAIL:", failure)
print("PASS" if not failures else f"FAIL ({len(failures)} failed checks)")
sys.exit(1 if failures else 0)
