r"""Calling ZELH8w.dll from Python (ctypes), on Windows, from a 32-bit or a 64-bit Python.
In the release's folder, with the machine's i2cW.dll put beside ZELH8w.dll and in
x64\ZELH8w32:

    run: py docs\examples\client.py

or py client.py FOLDER from anywhere. FOLDER is laid out as the release is: ZELH8w.dll and
i2cW.dll for a 32-bit Python; x64\ZELH8w.dll, the 64-bit twin, with its folder
x64\ZELH8w32 (the helper, the 32-bit ZELH8w.dll and i2cW.dll) for a 64-bit one. It
defaults to the release that this file came in (two folders up). The DLL is loaded by
its full path: since Python 3.8, ctypes no longer looks in the current folder or on PATH."""
import ctypes
import os
import struct
import sys


def load(folder):
    folder = os.path.abspath(folder)
    if struct.calcsize("P") == 8:
        # The twin imports only Windows' own DLLs and finds its helper from its own path.
        path = os.path.join(folder, "x64", "ZELH8w.dll")
    else:
        path = os.path.join(folder, "ZELH8w.dll")
        if hasattr(os, "add_dll_directory"):
            os.add_dll_directory(folder)  # for i2cW.dll, which ZELH8w.dll imports
    # CDLL is cdecl, as every export is; WinDLL would be stdcall. The last error kept for
    # each call tells the twin's own reasons for a 0.
    try:
        h8 = ctypes.CDLL(path, use_last_error=True)
    except OSError as error:
        sys.exit("cannot load %s: %s" % (path, error))
    h8.H8DLL_loaded.argtypes = []
    h8.H8SendCommandWData.argtypes = [ctypes.c_int32, ctypes.c_int32,
                                      ctypes.c_char_p, ctypes.c_int32]
    h8.H8SendCommandThenRead.argtypes = [ctypes.c_int32, ctypes.c_int32,
                                         ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32)]
    for function in (h8.H8DLL_loaded, h8.H8SendCommandWData, h8.H8SendCommandThenRead):
        function.restype = ctypes.c_int32
    return h8


# The 64-bit twin's own reasons for a 0, as include\ZELH8w.h names them; any other last
# error after a 0 is the 32-bit DLL's own answer, which sets no code.
TWIN_ERRORS = {
    0x2A380001: "H8_ERROR_HELPER_NOT_STARTED",
    0x2A380002: "H8_ERROR_LIBRARY_NOT_LOADED",
    0x2A380003: "H8_ERROR_VERSION_MISMATCH",
    0x2A380004: "H8_ERROR_HELPER_LOST",
    0x2A380005: "H8_ERROR_TOO_MANY_CALLS",
    0x2A380006: "H8_ERROR_HELPER_REFUSED",
    0x2A380007: "H8_ERROR_WRONG_PEER",
}


def failed(what):
    """Ends with `what` and the last error that the call that answered 0 left."""
    error = ctypes.get_last_error() & 0xFFFFFFFF
    name = TWIN_ERRORS.get(error, "not a code of the twin: the 32-bit DLL's own 0")
    sys.exit("%s (last error 0x%08X: %s)" % (what, error, name))


def main(argv):
    release = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    h8 = load(argv[1] if len(argv) > 1 else release)
    if not h8.H8DLL_loaded():
        failed("H8DLL_loaded answered 0: not ready for commands")
    data = bytes([0x01, 0x02])
    if not h8.H8SendCommandWData(0x60, 0x20, data, len(data)):
        failed("command 0x20 did not go out")
    buffer = ctypes.create_string_buffer(126)  # always 126 bytes
    count = ctypes.c_int32(0)
    if not h8.H8SendCommandThenRead(0x60, 0x10, buffer, ctypes.byref(count)):
        failed("command 0x10 got no valid reply")
    print("reply to 0x10:", buffer.raw[:count.value].hex(" "))


if __name__ == "__main__":
    main(sys.argv)
