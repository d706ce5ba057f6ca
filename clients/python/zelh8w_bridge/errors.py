"""The one exception family of both ways in, Bridge and Direct."""

from typing import Optional


class BridgeError(Exception):
    """A request failed. ``error`` is the bridge's code (bad-json, bad-request,
    not-loaded, call-failed) or, for failures of the bridge itself, timeout, closed or
    protocol; ``message`` says more. The text is "ERROR: MESSAGE", or the message alone
    where the exception's own name says the code (BridgeTimeout, BridgeClosed)."""

    _named_code: Optional[str] = None

    def __init__(self, error: str, message: str) -> None:
        super().__init__(message if error == self._named_code else f"{error}: {message}")
        self.error = error
        self.message = message


class BridgeTimeout(BridgeError):
    """The bridge did not answer in time; it has been stopped."""

    _named_code = "timeout"


class BridgeClosed(BridgeError):
    """The bridge has ended, or could not be started (the constructor raises it, naming
    the program's path, when that program cannot be run). When it ended by itself, the
    message gives its exit code and the last lines it wrote on its standard error."""

    _named_code = "closed"
