r"""A 64-bit Python talking to ZELH8w.dll through the 32-bit bridge (h8cmd.exe serve), with
the zelh8w-bridge package from the release's python folder. In the release's folder, with
the machine's i2cW.dll put beside ZELH8w.dll:

    install: py -m pip install --no-index --find-links python zelh8w-bridge
    run: py docs\examples\bridge_client.py

It starts the h8cmd.exe named as its argument, else the one ZELH8W_H8CMD names, else the
release's (two folders up from this file). In the project's source tree, `./x run python3
docs/examples/bridge_client.py` sets ZELH8W_H8CMD to the built one, and ZELH8W_WINE to
the Wine that runs it."""
import os
import sys

from zelh8w_bridge import Bridge, BridgeError

release = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
h8cmd = sys.argv[1] if len(sys.argv) > 1 else os.environ.get(
    "ZELH8W_H8CMD", os.path.join(release, "h8cmd.exe"))

try:
    with Bridge(h8cmd, wine=os.environ.get("ZELH8W_WINE")) as h8:
        if not h8.status():
            sys.exit("not-loaded: H8DLL_loaded answered 0 (the I2C channel or the device)")
        h8.send(0x60, 0x20, [0x01, 0x02])
        print(h8.read(0x60, 0x10).hex(" "))
except BridgeError as failure:
    # A call that answered 0, by the bridge's name for why: a bridge has no last error.
    sys.exit("%s: %s" % (failure.error, failure.message))
