"""A stand-in for h8cmd serve, for the package's own tests: answers in one of several
ways, chosen by its argument."""

import json
import sys
import time

# Started as the bridge itself (h8cmd.exe [--dll PATH] serve), it answers normally and
# says how it was called.
mode = "normal" if sys.argv[-1] == "serve" else sys.argv[1]
if mode == "complain":  # as h8cmd does when it cannot load the DLL: a line, then exit 1
    sys.stderr.buffer.write("h8cmd: cannot load Z:\\Прибор\\ZELH8w.dll (error 126)\r\n".encode())
    sys.exit(1)
for line in sys.stdin:
    request = json.loads(line)
    reply = {"id": request.get("id"), "ok": True}
    if mode == "silent":
        time.sleep(60)
    elif mode == "exit":
        sys.exit(0)
    elif mode == "wrong-id":
        reply["id"] = 999
    elif mode == "not-json":
        sys.stdout.write("hello\n")
        sys.stdout.flush()
        continue
    elif mode == "fail":
        reply.update(ok=False, error="call-failed", message="the send-then-read call answered 0")
    elif request["op"] == "status":
        reply["loaded"] = True
        reply["argv"] = sys.argv[1:]
    elif request["op"] == "read":
        reply["data"] = [request["command"], 0xEF, 0]
    elif request["op"] == "send":
        reply["echo"] = [request["address"], request["command"]] + request["data"]
    sys.stdout.write(json.dumps(reply) + "\n")
    sys.stdout.flush()
