"""A 64-bit Python talking to ZELH8w.dll through the 32-bit bridge (h8cmd.exe serve), with
the zelh8w-bridge package from the release's python folder."""
from zelh8w_bridge import Bridge, BridgeError

with Bridge(r"C:\Program Files\ZELH8w\h8cmd.exe") as h8:
    if h8.status():
        h8.send(0x60, 0x20, [0x01, 0x02])
        print(h8.read(0x60, 0x10).hex(" "))
