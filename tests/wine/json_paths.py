"""h8cmd's JSON from a folder named outside the ANSI code page, read by a JSON reader of
another language: each line parses as UTF-8, holds the folder exactly, and written back
by Python's json gives the same bytes.
    json_paths.py WINE_RUN BIN_DIR WORK_DIR
BIN_DIR holds the built h8cmd.exe, ZELH8w.dll and stand-in i2cW.dll; the folder is made
in WORK_DIR and removed afterwards."""

import json
import os
import shutil
import subprocess
import sys

wine_run, bin_dir, work_dir = sys.argv[1:4]
failed = []  # what each failed check was about


def check(condition, what, got):
    if not condition:
        failed.append(what)
        print(f"FAIL: {what}: got {got!r}")


def windows_path(path):
    # Wine's drive Z: is the host's root.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(*arguments):
    done = subprocess.run([wine_run, os.path.join(folder, "h8cmd.exe"), *arguments],
                          capture_output=True, timeout=120)
    print("h8cmd", *arguments, "->", done.returncode)
    return done.returncode, done.stdout, done.stderr


def round_trip(raw):
    """The one JSON line of `raw`, parsed; written back, it must be the same bytes."""
    lines = raw.split(b"\r\n")
    check(len(lines) == 2 and lines[1] == b"", "one line, CR LF ended", raw)
    line = lines[0]
    value = json.loads(line.decode("utf-8"))  # strict: a byte that is not UTF-8 fails
    again = json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    check(again == line, "written back by Python, the same bytes", again)
    return value


folder = os.path.join(work_dir, "Прибор 測試 json")
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
try:
    for name in ["h8cmd.exe", "ZELH8w.dll", "i2cW.dll"]:
        shutil.copy(os.path.join(bin_dir, name), folder)
    here = windows_path(folder) + "\\"

    code, out, _ = run("doctor", "--json")
    doctor = round_trip(out)
    details = {check_["check"]: check_["detail"] for check_ in doctor.get("checks", [])}
    print("i2cW.dll:", details.get("i2cW.dll"))
    check(details.get("i2cW.dll") == here + "i2cW.dll", "the doctor's i2cW.dll path", details)
    check(details.get("library", "").startswith(here + "ZELH8w.dll, version "),
          "the doctor's library path", details)

    missing = here + "nowhere\\ZELH8w.dll"
    code, out, err = run("--dll", missing, "status", "--json")
    check(code == 1, "exit code without the library", code)
    status = round_trip(out)
    message = (f"cannot load {missing} (error 126): ZELH8w.dll not found; put ZELH8w.dll "
               f"beside h8cmd.exe, or name it with --dll PATH; run h8cmd doctor --dll "
               f"\"{missing}\" for every check")
    check(status.get("message") == message, "the path given with --dll", status)
    check(err == f"h8cmd: {message}\r\n".encode("utf-8"), "standard error, in UTF-8", err)
finally:
    shutil.rmtree(folder, ignore_errors=True)

print(f"FAIL ({len(failed)} failed checks)" if failed else "PASS")
sys.exit(1 if failed else 0)
