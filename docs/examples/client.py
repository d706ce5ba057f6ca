"""Calling ZELH8w.dll from Python (ctypes), on Windows with a 32-bit Python.

    py -3-32 client.py [FOLDER]

FOLDER holds ZELH8w.dll and i2cW.dll; it defaults to this file's folder. The DLL is
loaded by its full path: since Python 3.8, ctypes no longer looks in the current folder
or on PATH."""
import ctypes
import os
import struct
import sys


def load(folder):
    if struct.calcsize("P") != 4:
        sys.exit("ZELH8w.dll is a 32-bit DLL and this Python is %d-bit: run it with a "
                 "32-bit Python (py -3-32)" % (struct.calcsize("P") * 8))
    folder = os.path.abspath(folder)
    if hasattr(os, "add_dll_directory"):
        os.add_dll_directory(folder)  # for i2cW.dll, which ZELH8w.dll imports
    # CDLL is cdecl, as every export is; WinDLL would be stdcall.
    h8 = ctypes.CDLL(os.path.join(folder, "ZELH8w.dll"))
    h8.H8DLL_loaded.argtypes = []
    h8.H8SendCommandWData.argtypes = [ctypes.c_int32, ctypes.c_int32,
                                      ctypes.c_char_p, ctypes.c_int32]
    h8.H8SendCommandThenRead.argtypes = [ctypes.c_int32, ctypes.c_int32,
                                         ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32)]
    for function in (h8.H8DLL_loaded, h8.H8SendCommandWData, h8.H8SendCommandThenRead):
        function.restype = ctypes.c_int32
    return h8


def main(argv):
    h8 = load(argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
    if not h8.H8DLL_loaded():
        sys.exit("the controller is not reachable")
    data = bytes([0x01, 0x02])
    if not h8.H8SendCommandWData(0x60, 0x20, data, len(data)):
        sys.exit("command 0x20 did not go out")
    buffer = ctypes.create_string_buffer(126)  # always 126 bytes
    count = ctypes.c_int32(0)
    if not h8.H8SendCommandThenRead(0x60, 0x10, buffer, ctypes.byref(count)):
        sys.exit("command 0x10 got no valid reply")
    print("reply to 0x10:", buffer.raw[:count.value].hex(" "))


if __name__ == "__main__":
    main(sys.argv)
