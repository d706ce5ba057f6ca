"""ZELH8w.dll called in process with ctypes, for a Python of either bitness on Windows.

A 32-bit Python loads the 32-bit ZELH8w.dll; a 64-bit one loads the 64-bit twin, whose
helper (in the folder ZELH8w32 beside it) makes each call with the 32-bit DLL. Both are
found in a folder laid out as the release is: ZELH8w.dll at the top, x64\\ZELH8w.dll
beside x64\\ZELH8w32. The machine's i2cW.dll goes beside the 32-bit DLL, and in
x64\\ZELH8w32 for the twin.
"""

import ctypes
import os
import struct
from typing import Any, Iterable, Optional

from .errors import BridgeError

# A frame holds the command and at most 253 data bytes; a reply at most 126 payload
# bytes, which the read writes into the caller's buffer whatever their number.
MAX_DATA = 253
REPLY_BUFFER = 126


def dll_path(folder: str, pointer_bytes: Optional[int] = None) -> str:
    """The DLL that an interpreter whose pointers have `pointer_bytes` bytes (its own by
    default) loads from the release's `folder`."""
    if pointer_bytes is None:
        pointer_bytes = struct.calcsize("P")
    if pointer_bytes == 8:
        return os.path.join(folder, "x64", "ZELH8w.dll")
    return os.path.join(folder, "ZELH8w.dll")


def _declare(library: Any) -> Any:
    """Gives the exports their C types: every one cdecl and int32_t."""
    int32 = ctypes.c_int32
    library.H8DLL_loaded.argtypes = []
    library.H8SendCommandWData.argtypes = [int32, int32, ctypes.c_char_p, int32]
    library.H8SendCommandThenRead.argtypes = [int32, int32, ctypes.c_char_p,
                                              ctypes.POINTER(int32)]
    for export in (library.H8DLL_loaded, library.H8SendCommandWData,
                   library.H8SendCommandThenRead):
        export.restype = int32
    return library


class Direct:
    """ZELH8w.dll of this interpreter's bitness, loaded in process. `folder` is laid out
    as the release (default: the current folder); `dll` names the DLL itself instead.
    The same status, send and read as Bridge; a call that answers 0 raises BridgeError
    with the code the bridge would give (not-loaded, call-failed), and its message ends
    with the call's last error, which names the twin's own reasons (0x2A380001 to
    0x2A380007, docs/protocol.md). Any number of threads may call (the DLL's command
    lock serialises them)."""

    def __init__(self, folder: Optional[str] = None, *, dll: Optional[str] = None) -> None:
        path = os.path.abspath(dll or dll_path(folder or os.getcwd()))
        self.path = path
        self._directory = None
        # The 32-bit DLL imports i2cW.dll, which Windows then looks for in the DLL's
        # folder only when told to (Python 3.8 and later search neither PATH nor the
        # working folder); the twin's helper finds it in ZELH8w32 by itself.
        if hasattr(os, "add_dll_directory") and os.path.isdir(os.path.dirname(path)):
            self._directory = os.add_dll_directory(os.path.dirname(path))
        try:
            # CDLL is cdecl, as every export is; WinDLL would be stdcall.
            self._library = _declare(ctypes.CDLL(path, use_last_error=True))
        except OSError as error:
            self.close()
            raise BridgeError("not-loaded", f"cannot load {path}: {error}; run h8cmd doctor "
                                            f"--dll {path}") from error

    def __enter__(self) -> "Direct":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Takes the DLL's folder off the search again; the DLL stays loaded, as ctypes
        keeps it."""
        if self._directory is not None:
            self._directory.close()
            self._directory = None

    def _failed(self, error: str, what: str) -> BridgeError:
        # Windows keeps each call's last error for ctypes; elsewhere (a stand-in) none.
        if not hasattr(ctypes, "get_last_error"):
            return BridgeError(error, what)
        last = ctypes.get_last_error() & 0xFFFFFFFF
        return BridgeError(error, f"{what} (last error 0x{last:08X})")

    def status(self) -> bool:
        """True when the DLL loaded with its I2C channel and device (H8DLL_loaded)."""
        return self._library.H8DLL_loaded() == 1

    def _check(self, address: int, command: int) -> None:
        """As the bridge checks a request: each a byte, and the DLL loaded."""
        for name, value in (("address", address), ("command", command)):
            if not isinstance(value, int) or not 0 <= value <= 255:
                raise BridgeError("bad-request", f"'{name}' must be an integer from 0 to 255")
        if not self.status():
            raise self._failed("not-loaded", "ZELH8w.dll is not loaded: the I2C channel or "
                                             "the \\\\.\\LM78 device did not open")

    def send(self, address: int, command: int, data: Iterable[int] = b"") -> None:
        """Sends `command` with `data` (up to 253 bytes) to the controller at `address`
        (H8SendCommandWData)."""
        data = bytes(data)  # ValueError for values outside 0 to 255
        if len(data) > MAX_DATA:
            raise ValueError(f"at most {MAX_DATA} data bytes, not {len(data)}")
        self._check(address, command)
        if self._library.H8SendCommandWData(address, command, data, len(data)) != 1:
            raise self._failed("call-failed", "the send-with-data call answered 0")

    def read(self, address: int, command: int) -> bytes:
        """Sends `command` and returns the controller's reply payload
        (H8SendCommandThenRead)."""
        self._check(address, command)
        buffer = ctypes.create_string_buffer(REPLY_BUFFER)
        count = ctypes.c_int32(-1)
        if self._library.H8SendCommandThenRead(address, command, buffer,
                                               ctypes.byref(count)) != 1:
            raise self._failed("call-failed", "the send-then-read call answered 0")
        if not 0 <= count.value <= REPLY_BUFFER:
            raise self._failed("call-failed", f"the send-then-read call gave a payload "
                                              f"length of {count.value}")
        return buffer.raw[:count.value]
