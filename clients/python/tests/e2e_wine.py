"""The installed package against the real bridge under Wine: h8cmd.exe serve with the
built ZELH8w.dll and the simulated controller, then the frames the controller saw.
    e2e_wine.py WINE_RUN H8CMD_EXE SIM_TOOL_EXE
SIM_TOOL_EXE is e2e_wow64.exe: its driver-ready and bus-log roles."""

import importlib.metadata
import os
import subprocess
import sys

import zelh8w_bridge
from zelh8w_bridge import Bridge, BridgeClosed, BridgeError

wine_run, h8cmd, sim_tool = sys.argv[1:4]
failures = 0


def check(condition, what, got):
    global failures
    if not condition:
        failures += 1
        print(f"FAIL: {what}: got {got!r}")


def sim(role):
    done = subprocess.run([wine_run, sim_tool, role], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.replace("\r", "").splitlines()


# Not this tree's copy: the one pip installed, with its version, licence and type mark.
print("package:", zelh8w_bridge.__file__, zelh8w_bridge.__version__)
check("site-packages" in zelh8w_bridge.__file__, "imported from the virtual environment",
      zelh8w_bridge.__file__)
installed = importlib.metadata.metadata("zelh8w-bridge")
check(zelh8w_bridge.__version__ == installed["Version"], "__version__ is the wheel's",
      (zelh8w_bridge.__version__, installed["Version"]))
check(installed["License"] == "MIT", "the licence in the metadata", installed["License"])
typed = os.path.join(os.path.dirname(zelh8w_bridge.__file__), "py.typed")
check(os.path.isfile(typed), "py.typed installed", typed)
check(sim("driver-ready")[0] == 0, "stand-in driver set ready", None)

env = dict(os.environ, ZELH8SIM_SCRIPT="reply.10=aabbcc")
with Bridge(h8cmd, wine=wine_run, env=env, timeout=60) as h8:
    check(h8.status() is True, "status", None)
    h8.send(0x60, 0x20, [1, 2])
    reply = h8.read(0x60, 0x10)
    check(reply == b"\xaa\xbb\xcc", "read 0x10", reply)
    for (address, command), error in [((0x60, 0x14), "call-failed"), ((256, 0x10), "bad-request")]:
        try:
            h8.read(address, command)
            check(False, f"read {address:#x} {command:#x} raised", "no exception")
        except BridgeError as caught:
            check(caught.error == error, f"read {address:#x} {command:#x}", caught.error)
    # The log lives while the bridge (through the stand-in i2cW.dll) holds it open.
    code, bus = sim("bus-log")

print("bus:", *bus, sep="\n  ")
check(code == 0, "bus-log exit code", code)
expected = ["O",
            "S 60 04", "S 60 20", "S 60 01 02", "S 60 dd",
            "S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05", "R 60 5 -> 10 aa bb cc bf",
            "S 60 02", "S 60 14", "S 60 ec", "R 60 1 !"]
check(bus == expected, "the frames on the bus", bus)
# A bridge that cannot start, or ends at once: the exception says why, in the words that
# the bridge (or wine, for a missing program) wrote on its standard error.
missing_dll = "Z:\\nowhere\\ZELH8w.dll"
missing_h8cmd = os.path.join(os.path.dirname(os.path.abspath(h8cmd)), "nowhere", "h8cmd.exe")
for kwargs, why in [({"dll": missing_dll}, f"h8cmd: cannot load {missing_dll} (error 126)"),
                    ({"h8cmd": missing_h8cmd}, "h8cmd.exe")]:
    options = dict({"h8cmd": h8cmd, "wine": wine_run, "env": env, "timeout": 60}, **kwargs)
    try:
        with Bridge(**options) as h8:
            h8.status()
        check(False, f"a bridge with {kwargs} raised", "no exception")
    except BridgeClosed as caught:
        print("ended early:", caught.message)
        check("exit code " in caught.message and why in caught.message,
              f"why a bridge with {kwargs} ended", caught.message)

print("PASS" if failures == 0 else f"FAIL ({failures} failed checks)")
sys.exit(1 if failures else 0)
