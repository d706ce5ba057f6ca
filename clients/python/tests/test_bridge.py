"""The package against a stand-in bridge (fake_bridge.py): values, failures, time-outs."""

import os
import sys
import time
import traceback
import unittest

from zelh8w_bridge import Bridge, BridgeClosed, BridgeError, BridgeTimeout

FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_bridge.py")


def fake(mode, timeout=5.0):
    return Bridge(command=[sys.executable, FAKE, mode], timeout=timeout)


class Answers(unittest.TestCase):
    def test_values(self):
        with fake("normal") as bridge:
            self.assertIs(bridge.status(), True)
            self.assertEqual(bridge.read(0x60, 0x10), bytes([0x10, 0xEF, 0]))
            self.assertIsNone(bridge.send(0x60, 0x20, [1, 2]))
            reply = bridge.request("send", address=96, command=32, data=[7])
            self.assertEqual(reply["echo"], [96, 32, 7])
            self.assertEqual(reply["id"], 4)  # numbered in order

    def test_command_line(self):
        # The interpreter stands in for wine, the fake for h8cmd.exe.
        path = "x\\ZELH8w.dll"
        for dll, expected in [(None, ["serve"]), (path, ["--dll", path, "serve"])]:
            with Bridge(FAKE, wine=sys.executable, dll=dll) as bridge:
                self.assertEqual(bridge.request("status")["argv"], expected)

    def test_failure_reply_raises_with_its_code(self):
        with fake("fail") as bridge:
            with self.assertRaises(BridgeError) as caught:
                bridge.read(0x60, 0x10)
            self.assertEqual(caught.exception.error, "call-failed")
            self.assertIn("answered 0", str(caught.exception))

    def test_data_checked_before_it_goes(self):
        with fake("normal") as bridge:
            for bad in ([256], [-1]):
                with self.assertRaises(ValueError):
                    bridge.send(0x60, 0x20, bad)
            with self.assertRaises(ValueError):
                bridge.send(0x60, 0x20, bytes(254))
            bridge.send(0x60, 0x20, bytes(253))


class BrokenBridges(unittest.TestCase):
    def test_each_way_of_breaking(self):
        cases = [
            ("silent", BridgeTimeout, "timeout"),
            ("exit", BridgeClosed, "closed"),
            ("wrong-id", BridgeError, "protocol"),
            ("not-json", BridgeError, "protocol"),
        ]
        for mode, kind, error in cases:
            with self.subTest(mode=mode):
                bridge = fake(mode, timeout=1.0)
                start = time.monotonic()
                with self.assertRaises(kind) as caught:
                    bridge.status()
                self.assertEqual(caught.exception.error, error)
                self.assertLess(time.monotonic() - start, 5.0)
                # Once out of step it is stopped, and says so.
                with self.assertRaises(BridgeClosed):
                    bridge.status()
                bridge.close()

    def test_an_early_end_says_why(self):
        cases = [
            ("complain", "exit code 1; it said: h8cmd: cannot load Z:\\Прибор\\ZELH8w.dll (error 126)"),
            ("exit", "exit code 0; nothing on its standard error"),
        ]
        for mode, why in cases:
            with self.subTest(mode=mode):
                with fake(mode) as bridge:
                    with self.assertRaises(BridgeClosed) as caught:
                        bridge.status()
                self.assertEqual(caught.exception.error, "closed")
                self.assertTrue(caught.exception.message.endswith(why), caught.exception.message)

    def test_the_text_names_the_code_once(self):
        # The class names a bridge that ended or timed out; other codes lead the text.
        cases = [
            (BridgeClosed("closed", "the bridge ended before answering status: exit code 1"),
             "zelh8w_bridge.BridgeClosed: the bridge ended before answering status: exit code 1"),
            (BridgeTimeout("timeout", "no reply to read within 1.0 s; bridge stopped"),
             "zelh8w_bridge.BridgeTimeout: no reply to read within 1.0 s; bridge stopped"),
            (BridgeError("call-failed", "the send-then-read call answered 0"),
             "zelh8w_bridge.BridgeError: call-failed: the send-then-read call answered 0"),
            (BridgeError("closed", "a reply said so"),
             "zelh8w_bridge.BridgeError: closed: a reply said so"),
        ]
        for exception, line in cases:
            with self.subTest(line=line):
                self.assertEqual(traceback.format_exception_only(type(exception), exception),
                                 [line + "\n"])
        with fake("exit") as bridge:
            with self.assertRaises(BridgeClosed) as caught:
                bridge.status()
        self.assertTrue(str(caught.exception).startswith("the bridge ended before answering"),
                        str(caught.exception))

    def test_a_program_that_cannot_run(self):
        # A path that does not exist, or a folder: the constructor says so and names it.
        here = os.path.dirname(os.path.abspath(__file__))
        for path in [os.path.join(here, "Прибор 測試", "h8cmd.exe"), here]:
            with self.subTest(path=path):
                with self.assertRaises(BridgeClosed) as caught:
                    Bridge(path)
                self.assertEqual(caught.exception.error, "closed")
                self.assertIn(f"cannot run {path}: ", caught.exception.message)
        # With wine= it is wine that runs: a missing wine is named, not h8cmd.exe.
        with self.assertRaises(BridgeClosed) as caught:
            Bridge("h8cmd.exe", wine="/nonexistent/wine")
        self.assertIn("cannot run /nonexistent/wine: ", caught.exception.message)


if __name__ == "__main__":
    unittest.main()
