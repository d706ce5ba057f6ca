#!/usr/bin/env python3
"""run_examples.py TOP WINE_RUN I2CW_DLL TOOLCHAIN_X86 TOOLCHAIN_X64 WORK [x64]

The examples of an unpacked release (TOP, with the machine's i2cW.dll beside ZELH8w.dll),
each by the lines of its own head, run exactly as written in TOP, the folder they name:

  build: LINE   run here with TOP as the working folder (a CMake configure line gets the
                toolchain file, as the example says a cross build does; the CMake example
                is built with the same lines for x64, with a 64-bit toolchain file)
  toolchain: LINE, toolchain x64: LINE
                the CMake example's toolchain file, line by line: the one its configure
                line gets; configured with none, for this Linux machine, it must stop at
                configure with the package's word on it
  install: LINE run here, with a fresh virtual environment's Python for `py`
  run: LINE     a program: run under Wine through WINE_RUN; a C# program by Microsoft's
                .NET runtime for Windows (ZELH8W_DOTNET_DIR: the x86 one, or the x64 one
                for an x64 line); client.py is run by this Linux Python, which can only
                show that it goes for the right DLL (no Windows Python here);
                bridge_client.py runs for real, its bridge under Wine
  csc: LINE     compiled by the .NET SDK's Roslyn (ZELH8W_DOTNET_SDK: the command that runs
                it) against .NET Core's reference assemblies, warnings as errors, into WORK:
                a type that Mono's mcs takes from its own mscorlib fails here
  msvc: LINE    Microsoft's tools are not here: every file the line names must be there
  ... x64: LINE the same for x64, only with x64 (a 64-bit prefix)

and every build, install or run line that docs/clients.md shows must be one of them.
The simulator's script must make command 0x10 answer aa bb cc."""
import glob
import os
import re
import shutil
import subprocess
import sys

top, wine_run, i2cw, toolchain32, toolchain64, work = sys.argv[1:7]
x64 = sys.argv[7:8] == ["x64"]
failures = []

REPLY = "reply to 0x10: aa bb cc (3 bytes)"
# What each program prints against the simulated controller, by the example's file name.
OUTPUT = {
    "client_linked.c": "sent 0x20 with 2 bytes\n" + REPLY,
    "client_runtime.c": REPLY,
    "CMakeLists.txt": "sent 0x20 with 2 bytes\n" + REPLY,
    "bridge_client.py": "aa bb cc",
    "client.cs": "sent 0x20 with 2 bytes\n" + REPLY,
    "bridge_client.cs": "aa bb cc",
}
DOTNET_DIR = os.environ.get("ZELH8W_DOTNET_DIR", "")
DOTNET_SDK = os.environ.get("ZELH8W_DOTNET_SDK", "").split()
# The runtime of each bitness, by the framework version that it carries.
RUNTIMES = {False: ("x86", "2.1.8"), True: ("x64", "2.2.2")}
STEP = re.compile(r"^[\s*#/]*(build|install|run|msvc|csc|toolchain)( x64)?:\s+(\S.*?)\s*(?:\*/)?$")


def steps(path):
    """(kind, for_x64, line) for each step line of the example's head."""
    with open(path, encoding="utf-8") as f:
        return [(m.group(1), bool(m.group(2)), m.group(3))
                for m in map(STEP.match, f.read().splitlines()) if m]


def shell(line, env=None):
    done = subprocess.run(["bash", "-c", line], cwd=top, env=dict(os.environ, **(env or {})),
                          capture_output=True, text=True, timeout=600)
    return done.returncode, (done.stdout + done.stderr).replace("\r", "").strip()


def windows_path(word):
    return os.path.join(top, *word.split("\\"))


def venv_python():
    python = os.path.join(work, "venv", "bin", "python")
    if not os.path.exists(python):
        subprocess.run(["/usr/bin/python3", "-m", "venv", os.path.join(work, "venv")], check=True)
    return python


def dotnet_exec(for_x64):
    """The words that run a C# program by the runtime of that bitness."""
    folder, version = RUNTIMES[for_x64]
    dotnet = os.path.join(DOTNET_DIR, folder, "dotnet.exe")
    config = os.path.join(work, f"runtime-{folder}.json")
    with open(config, "w", encoding="utf-8") as f:
        f.write('{"runtimeOptions": {"framework": {"name": "Microsoft.NETCore.App", '
                f'"version": "{version}"}}}}}}\n')
    return [dotnet, "exec", "--runtimeconfig", config]


def roslyn(name, line):
    """A csc line, compiled by Roslyn against .NET Core's reference assemblies into WORK."""
    refs = sorted(glob.glob(os.path.join(DOTNET_DIR, "ref", "netcoreapp2.2", "*.dll")))
    if not DOTNET_SDK or not refs:
        failures.append(f"{name}: {line}: no .NET SDK to compile it (./x setup fetches it)")
        return
    words = []
    for word in line.split()[1:]:
        if word.startswith("-out:"):
            word = "-out:" + os.path.join(work, "roslyn", word[len("-out:"):])
        elif not word.startswith("-"):
            word = windows_path(word)
        words.append(word)
    os.makedirs(os.path.join(work, "roslyn"), exist_ok=True)
    done = subprocess.run(DOTNET_SDK + ["csc", "-nostdlib", "-warnaserror+"] +
                          ["-r:" + r for r in refs] + words, cwd=top, capture_output=True,
                          text=True, timeout=300)
    if done.returncode != 0:
        out = (done.stdout + done.stderr).replace("\r", "").strip()
        failures.append(f"{name}: {line}: Roslyn said (exit {done.returncode}): {out}")
    else:
        print(f"  {name}: {line}: compiled by Roslyn against .NET Core's reference assemblies")


def run_program(name, line, expected, for_x64):
    words = line.split()
    program = windows_path(words[0])
    if name.endswith(".cs"):
        if not os.path.isfile(program):
            failures.append(f"{name}: {line}: its build made no {words[0]}")
            return
        words = dotnet_exec(for_x64) + words
    if words[0] == "py":
        script = words[1]
        if name == "client.py":
            code, out = shell("/usr/bin/python3 " + script.replace("\\", "/"))
            want = "cannot load " + os.path.join(os.path.realpath(top), "x64", "ZELH8w.dll")
            if code != 1 or want not in out:
                failures.append(f"{name}: {line} under a 64-bit Linux Python: exit {code}, said: {out}")
            else:
                print(f"  {name}: {line}: goes for the release's x64\\ZELH8w.dll "
                      "(no Windows Python here to load it)")
            return
        command = " ".join([venv_python(), script.replace("\\", "/")] + words[2:])
        code, out = shell(command, {"ZELH8W_WINE": wine_run})
    else:
        done = subprocess.run([wine_run] + words, cwd=top, capture_output=True, text=True,
                              timeout=120)
        code, out = done.returncode, (done.stdout + done.stderr).replace("\r", "").strip()
    if code != 0 or out != expected:
        failures.append(f"{name}: {line}: exit {code}, said: {out!r}; expected {expected!r}")
    elif name.endswith(".cs"):
        print(f"  {name}: {line}: ran under Wine by .NET {RUNTIMES[for_x64][1]} "
              f"({RUNTIMES[for_x64][0]})")
    else:
        print(f"  {name}: {line}: ran under Wine")


def check_files(name, line):
    """A line for Microsoft's tools: the files and folders it reads are in the release."""
    kind = line.split()[0]
    for word in line.split()[1:]:
        if word.startswith(("/", "-")):
            continue
        if not os.path.exists(windows_path(word)):
            failures.append(f"{name}: {line}: the release has no {word}")
    if kind != "csc":
        print(f"  {name}: {line}: the files it names are there (no Microsoft tools here)")


def put_i2cw(folder):
    os.makedirs(folder, exist_ok=True)
    shutil.copy(i2cw, folder)


def head_toolchain(path, for_x64):
    """The toolchain file that the example's head gives, written into WORK; None if none."""
    lines = [line for kind, x64_line, line in steps(path)
             if kind == "toolchain" and x64_line == for_x64]
    if not lines:
        return None
    written = os.path.join(work, f"head-toolchain-{'x64' if for_x64 else 'x86'}.cmake")
    with open(written, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return written


def configured_for_linux(path):
    """The CMake example configured with no toolchain file: the host's compiler, a Linux
    target, which the package must refuse at configure, saying what to do."""
    build = os.path.join(work, "build-linux")
    shutil.rmtree(build, ignore_errors=True)
    code, out = shell(f"cmake -S {os.path.dirname(path)} -B {build}")
    words = ["ZELH8w is for Windows programs", "this build is for Linux",
             "-DCMAKE_TOOLCHAIN_FILE=FILE", "set(CMAKE_SYSTEM_NAME Windows)"]
    if code == 0 or not all(w in " ".join(out.split()) for w in words):
        failures.append(f"the CMake example configured for Linux: exit {code}, said: {out[-800:]}")
    else:
        print("  CMakeLists.txt: configured for Linux, refused at configure")


def run_example(path, for_x64):
    name = os.path.basename(path)
    toolchain = toolchain64 if for_x64 else toolchain32
    shutil.rmtree(os.path.join(top, "build"), ignore_errors=True)  # the CMake example's
    taken = [s for s in steps(path) if s[1] == for_x64]
    if name == "CMakeLists.txt":
        if not for_x64:
            configured_for_linux(path)
        # The same build lines for x64, with the head's own toolchain file for each.
        taken = [s for s in steps(path) if s[0] != "toolchain"]
        toolchain = head_toolchain(path, for_x64)
        if toolchain is None:
            failures.append(f"{name} shows no toolchain file for {'x64' if for_x64 else 'x86'}")
            return
    if not taken and not for_x64:
        failures.append(f"{name} names no build or run line")
    for kind, _, line in taken:
        if kind in ("msvc", "csc"):
            check_files(name, line)
            if kind == "csc":
                roslyn(name, line)
        elif kind == "run":
            if name == "CMakeLists.txt":  # the machine's i2cW.dll beside the program
                put_i2cw(os.path.join(top, "build", "ZELH8w32" if for_x64 else ""))
            if for_x64:
                put_i2cw(os.path.join(top, "x64", "ZELH8w32"))
            run_program(name, line, OUTPUT.get(name), for_x64)
        else:
            command = line
            if kind == "install":
                command = re.sub(r"^py ", venv_python() + " ", line)
                env = {"PIP_CONFIG_FILE": os.devnull}
            else:
                env = {}
                if line.startswith("cmake -S"):
                    command += f" -DCMAKE_TOOLCHAIN_FILE={toolchain}"
            code, out = shell(command, env)
            if code != 0:
                failures.append(f"{name}: {line}: exit {code}:\n{out}")
                return
    if name == "CMakeLists.txt" and for_x64 and \
            not os.path.isfile(os.path.join(top, "build", "ZELH8w32", "ZELH8w32host.exe")):
        failures.append("the x64 CMake example did not get ZELH8w32 beside it")


examples = sorted(glob.glob(os.path.join(top, "docs", "examples", "*.*")))
examples.append(os.path.join(top, "docs", "examples", "cmake", "CMakeLists.txt"))
os.makedirs(work, exist_ok=True)
shutil.rmtree(os.path.join(work, "venv"), ignore_errors=True)
for for_x64 in [False, True] if x64 else [False]:
    print("x64:" if for_x64 else "x86:")
    for path in examples:
        run_example(path, for_x64)

# A 0 of the twin's own names its last error: without ZELH8w32 the helper cannot start.
if x64:
    helper_folder = os.path.join(top, "x64", "ZELH8w32")
    os.rename(helper_folder, helper_folder + ".away")
    try:
        for program in ("client_linked", "client_runtime"):
            line = f"x64\\{program}.exe"
            done = subprocess.run([wine_run, line], cwd=top, capture_output=True, text=True,
                                  timeout=120)
            out = (done.stdout + done.stderr).replace("\r", "").strip()
            expected = ("H8DLL_loaded answered 0: not ready for commands "
                        "(last error 0x2A380001: H8_ERROR_HELPER_NOT_STARTED)")
            if done.returncode != 3 or out != expected:
                failures.append(f"{line} without ZELH8w32: exit {done.returncode}, said: {out!r}; "
                                f"expected {expected!r}")
            else:
                print(f"  {line} without ZELH8w32: names the twin's last error")
    finally:
        os.rename(helper_folder + ".away", helper_folder)

# The lines docs/clients.md shows for an example are lines that ran (or were checked) above.
known = {line for path in examples for _, _, line in steps(path)}
with open(os.path.join(top, "docs", "clients.md"), encoding="utf-8") as f:
    shown = [line for line in re.findall(
        r"`((?:i686-w64-mingw32-gcc|x86_64-w64-mingw32-gcc|cl|csc|mcs|cmake|py) [^`]+)`", f.read())
        if "examples" in line or line.startswith("cmake ")]
for line in shown:
    if line not in known:
        failures.append(f"docs/clients.md shows `{line}`, which no example runs")
if not shown:
    failures.append("docs/clients.md shows no build line")

for failure in failures:
    print("FAIL:", failure)
print("PASS" if not failures else f"FAIL ({len(failures)} failed checks)")
sys.exit(1 if failures else 0)
