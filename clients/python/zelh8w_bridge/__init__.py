"""Talk to the H8 controller through ZELH8w.dll, from a Python of either bitness.

``Bridge`` goes through the bridge, ``h8cmd serve``: it starts it, numbers the requests
(one JSON line each way), and turns the replies into return values or exceptions.
``Direct`` loads the DLL of the interpreter's bitness with ctypes instead (Windows only):
the 32-bit ZELH8w.dll, or the 64-bit twin with its ZELH8w32 folder. Both have the same
``status``, ``send`` and ``read``, and raise the same ``BridgeError``.
"""

import collections
import json
import queue
import subprocess
import sys
import threading
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence

from ._version import __version__
from .direct import MAX_DATA, Direct
from .errors import BridgeClosed, BridgeError, BridgeTimeout

__all__ = ["Bridge", "Direct", "BridgeError", "BridgeTimeout", "BridgeClosed", "__version__"]
# Tracebacks name them as the package gives them: zelh8w_bridge.BridgeClosed.
for _exported in (Direct, BridgeError, BridgeTimeout, BridgeClosed):
    _exported.__module__ = __name__

_END = object()  # what the reader thread queues when the bridge's output ends

# How much of the bridge's standard error an exception quotes: its last lines, which say
# why it ended ("h8cmd: cannot load ... (error 126)", or wine's word on a missing program).
_ERROR_LINES = 10
_ERROR_LINE_CHARS = 500


class Bridge:
    """One running bridge. ``h8cmd`` is the path of h8cmd.exe; ``wine``, when given, the
    program that runs it (``"wine"``); ``dll`` is passed as ``--dll``. ``timeout`` is how
    long a request may take, in seconds: a send-then-read may wait 10 s for the command
    lock and the wake-up handshake may take longer still, and a send-with-data waits for
    the lock without a limit. ``command`` replaces the whole command line.

    One request at a time: give each thread a bridge of its own (the command lock
    serialises them all on the bus)."""

    def __init__(self, h8cmd: str = "h8cmd.exe", *, wine: Optional[str] = None,
                 dll: Optional[str] = None, timeout: float = 60.0,
                 command: Optional[Sequence[str]] = None,
                 env: Optional[Mapping[str, str]] = None) -> None:
        if command is None:
            line: List[str] = ([wine] if wine else []) + [h8cmd]
            if dll:
                line += ["--dll", dll]
            line.append("serve")
            command = line
        self.timeout = timeout
        self._next_id = 1
        self._lines = queue.Queue()
        self._errors = collections.deque(maxlen=_ERROR_LINES)
        try:
            self._process = subprocess.Popen(
                command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, env=env)
        except OSError as error:  # no such program, not a program, no right to run it
            self._process = None
            raise BridgeClosed(
                "closed", f"the bridge did not start: cannot run {command[0]}: {error}") from error
        # A thread of its own reads the replies, so that a wait for one can time out on
        # any platform (select does not work on Windows pipes); another its standard error,
        # passed on as before and its last lines kept to say why it ended.
        self._reader = threading.Thread(target=self._read_lines, daemon=True)
        self._reader.start()
        self._error_reader = threading.Thread(
            target=self._read_errors, args=(self._process.stderr,), daemon=True)
        self._error_reader.start()

    def _read_lines(self):
        try:
            for line in self._process.stdout:
                self._lines.put(line)
        except (OSError, ValueError):  # the pipe closed under us by close()
            pass
        self._lines.put(_END)

    def _read_errors(self, stream):
        try:
            for raw in stream:
                line = raw.decode("utf-8", "replace")  # the bridge writes UTF-8
                self._errors.append(line.rstrip("\r\n")[:_ERROR_LINE_CHARS])
                try:
                    sys.stderr.write(line)
                    sys.stderr.flush()
                except (OSError, ValueError, AttributeError):  # no usable stderr of ours
                    pass
        except (OSError, ValueError):  # the pipe closed under us by close()
            pass

    def _why_ended(self):
        """The exit code and what the bridge said on its standard error, once it ended by
        itself; waits a little for both, since its last words may still be on the way."""
        process = self._process
        try:
            code = f"exit code {process.wait(timeout=5)}"
        except subprocess.TimeoutExpired:
            code = "still running"
        # Wine's own background processes may keep the pipe open after the bridge has
        # gone: what it wrote has arrived by now, so do not wait for the pipe's end.
        self._error_reader.join(timeout=2)
        said = "; ".join(line for line in self._errors if line.strip())
        return f"{code}; it said: {said}" if said else f"{code}; nothing on its standard error"

    def __enter__(self) -> "Bridge":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Ends the bridge's input (it then exits) and waits for it."""
        self._finish(kill=False)

    def _stop(self):
        self._finish(kill=True)

    def _finish(self, kill):
        process = self._process
        if process is None:
            return
        self._process = None
        try:
            process.stdin.close()
        except OSError:
            pass
        if kill:
            process.kill()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        self._reader.join(timeout=5)
        self._error_reader.join(timeout=1)
        process.stdout.close()
        process.stderr.close()

    def request(self, op: str, **fields: Any) -> Dict[str, Any]:
        """Sends one request and returns its reply as a dict; raises BridgeError when the
        reply says it failed."""
        if self._process is None:
            raise BridgeClosed("closed", "the bridge is not running")
        request_id = self._next_id
        self._next_id += 1
        line = json.dumps({"id": request_id, "op": op, **fields}, separators=(",", ":"))
        try:
            self._process.stdin.write(line.encode("ascii") + b"\n")
            self._process.stdin.flush()
        except OSError as error:
            why = self._why_ended()
            self._stop()
            raise BridgeClosed(
                "closed", f"the bridge's input is closed ({error}): {why}") from None
        try:
            answer = self._lines.get(timeout=self.timeout)
        except queue.Empty:
            self._stop()
            raise BridgeTimeout(
                "timeout", f"no reply to {op} within {self.timeout} s; bridge stopped") from None
        if answer is _END:
            why = self._why_ended()
            self._stop()
            raise BridgeClosed("closed", f"the bridge ended before answering {op}: {why}")
        try:
            reply = json.loads(answer)
        except ValueError:
            self._stop()
            raise BridgeError("protocol", f"not a JSON reply: {answer[:200]!r}") from None
        if not isinstance(reply, dict) or reply.get("id") != request_id:
            self._stop()
            raise BridgeError("protocol", f"reply out of step: {answer[:200]!r}")
        if reply.get("ok") is not True:
            raise BridgeError(str(reply.get("error", "unknown")), str(reply.get("message", "")))
        return reply

    def status(self) -> bool:
        """True when the DLL loaded with its I2C channel and device (H8DLL_loaded)."""
        return self.request("status").get("loaded") is True

    def send(self, address: int, command: int, data: Iterable[int] = b"") -> None:
        """Sends `command` with `data` (up to 253 bytes) to the controller at `address`
        (H8SendCommandWData)."""
        data = bytes(data)  # ValueError for values outside 0 to 255
        if len(data) > MAX_DATA:
            raise ValueError(f"at most {MAX_DATA} data bytes, not {len(data)}")
        self.request("send", address=address, command=command, data=list(data))

    def read(self, address: int, command: int) -> bytes:
        """Sends `command` and returns the controller's reply payload
        (H8SendCommandThenRead)."""
        return bytes(self.request("read", address=address, command=command)["data"])
