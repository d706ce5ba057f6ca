"""Talk to the H8 controller through the ZELH8w.dll bridge, ``h8cmd serve``.

The bridge reads one JSON request per line on its standard input and writes one JSON
reply per line on its standard output. ``Bridge`` starts it, numbers the requests, and
turns the replies into return values or exceptions.
"""

import collections
import json
import queue
import subprocess
import sys
import threading

__all__ = ["Bridge", "BridgeError", "BridgeTimeout", "BridgeClosed"]

# The longest data of a send: a frame holds the command and at most 253 bytes.
MAX_DATA = 253


class BridgeError(Exception):
    """A request failed. ``error`` is the bridge's code (bad-json, bad-request,
    not-loaded, call-failed) or, for failures of the bridge itself, timeout, closed or
    protocol; ``message`` says more."""

    def __init__(self, error, message):
        super().__init__(f"{error}: {message}")
        self.error = error
        self.message = message


class BridgeTimeout(BridgeError):
    """The bridge did not answer in time; it has been stopped."""


class BridgeClosed(BridgeError):
    """The bridge has ended, or could not be started (the constructor raises it, naming
    the program's path, when that program cannot be run). When it ended by itself, the
    message gives its exit code and the last lines it wrote on its standard error."""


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

    def __init__(self, h8cmd="h8cmd.exe", *, wine=None, dll=None, timeout=60.0,
                 command=None, env=None):
        if command is None:
            command = ([wine] if wine else []) + [h8cmd]
            if dll:
                command += ["--dll", dll]
            command.append("serve")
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

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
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

    def request(self, op, **fields):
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

    def status(self):
        """True when the DLL loaded with its I2C channel and device (H8DLL_loaded)."""
        return self.request("status").get("loaded") is True

    def send(self, address, command, data=b""):
        """Sends `command` with `data` (up to 253 bytes) to the controller at `address`
        (H8SendCommandWData)."""
        data = bytes(data)  # ValueError for values outside 0 to 255
        if len(data) > MAX_DATA:
            raise ValueError(f"at most {MAX_DATA} data bytes, not {len(data)}")
        self.request("send", address=address, command=command, data=list(data))

    def read(self, address, command):
        """Sends `command` and returns the controller's reply payload
        (H8SendCommandThenRead)."""
        return bytes(self.request("read", address=address, command=command)["data"])
