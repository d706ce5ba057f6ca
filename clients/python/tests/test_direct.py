"""Direct, the ctypes way in, against a host stand-in of the exports (stand_in_dll.c,
built here with the host's C compiler): the C types of each call, the answers turned into
values and exceptions, and which DLL of the release each bitness takes. A Windows Python
loading the real DLL and the twin is a step of docs/windows-checklist.md."""

import ctypes
import os
import shutil
import subprocess
import tempfile
import unittest

from zelh8w_bridge import BridgeError, Direct
from zelh8w_bridge.direct import dll_path

HERE = os.path.dirname(os.path.abspath(__file__))


def setUpModule():
    global folder, library, stand_in
    compiler = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if compiler is None:
        raise unittest.SkipTest("no C compiler for the stand-in")
    folder = tempfile.mkdtemp(prefix="zelh8w-direct-")
    library = os.path.join(folder, "ZELH8w.dll")  # a shared library by that name
    subprocess.run([compiler, "-shared", "-fPIC", "-o", library,
                    os.path.join(HERE, "stand_in_dll.c")], check=True)
    stand_in = ctypes.CDLL(library)


def tearDownModule():
    shutil.rmtree(folder, ignore_errors=True)


def answers(loaded=1, answer=1, count=3):
    stand_in.StandInSet(loaded, answer, count)


def last_call():
    address, command = ctypes.c_int32(), ctypes.c_int32()
    data = ctypes.create_string_buffer(256)
    count = stand_in.StandInLast(ctypes.byref(address), ctypes.byref(command), data)
    return address.value, command.value, data.raw[:max(count, 0)], count


class Calls(unittest.TestCase):
    def setUp(self):
        answers()
        self.h8 = Direct(dll=library)
        self.addCleanup(self.h8.close)

    def test_values(self):
        self.assertIs(self.h8.status(), True)
        self.assertEqual(self.h8.read(0x60, 0x10), bytes([0x10, 0x11, 0x12]))
        self.assertEqual(last_call()[:2], (0x60, 0x10))
        self.assertIsNone(self.h8.send(0x61, 0x20, [1, 0, 255]))
        self.assertEqual(last_call(), (0x61, 0x20, bytes([1, 0, 255]), 3))
        self.h8.send(0x60, 0x21)
        self.assertEqual(last_call()[3], 0)
        answers(count=126)
        self.assertEqual(len(self.h8.read(0x60, 0x10)), 126)
        answers(count=0)
        self.assertEqual(self.h8.read(0x60, 0x10), b"")

    def test_failures_carry_the_bridges_codes(self):
        cases = [
            ({"answer": 0}, "read", "call-failed", "the send-then-read call answered 0"),
            ({"answer": 0}, "send", "call-failed", "the send-with-data call answered 0"),
            ({"answer": 2}, "send", "call-failed", "answered 0"),  # only 1 is success
            ({"count": 127}, "read", "call-failed", "a payload length of 127"),
            ({"count": -1}, "read", "call-failed", "a payload length of -1"),
            ({"loaded": 0}, "read", "not-loaded", "ZELH8w.dll is not loaded"),
            ({"loaded": 0}, "send", "not-loaded", "ZELH8w.dll is not loaded"),
        ]
        for setting, call, error, words in cases:
            with self.subTest(setting=setting, call=call):
                answers(**setting)
                with self.assertRaises(BridgeError) as caught:
                    if call == "read":
                        self.h8.read(0x60, 0x10)
                    else:
                        self.h8.send(0x60, 0x20, [1])
                self.assertEqual(caught.exception.error, error)
                self.assertIn(words, str(caught.exception))

    def test_requests_checked_before_the_call(self):
        stand_in.StandInSet(1, 1, 3)
        self.h8.send(0x60, 0x22, [9])
        before = last_call()
        for address, command in [(256, 0x10), (-1, 0x10), (0x60, 256), (0x60, "16")]:
            with self.subTest(address=address, command=command):
                with self.assertRaises(BridgeError) as caught:
                    self.h8.read(address, command)
                self.assertEqual(caught.exception.error, "bad-request")
        for data in ([256], [-1], bytes(254)):
            with self.assertRaises(ValueError):
                self.h8.send(0x60, 0x20, data)
        self.assertEqual(last_call(), before)  # none of them reached the DLL
        self.h8.send(0x60, 0x20, bytes(253))
        self.assertEqual(last_call()[3], 253)


class Loading(unittest.TestCase):
    def test_the_dll_of_each_bitness(self):
        root = os.path.join("D:", "ZELH8w")
        for pointer_bytes, path in [(4, os.path.join(root, "ZELH8w.dll")),
                                    (8, os.path.join(root, "x64", "ZELH8w.dll"))]:
            with self.subTest(pointer_bytes=pointer_bytes):
                self.assertEqual(dll_path(root, pointer_bytes), path)
        self.assertEqual(dll_path(root), dll_path(root, ctypes.sizeof(ctypes.c_void_p)))

    def test_a_folder_laid_out_as_the_release(self):
        # This interpreter's bitness picks the file: the stand-in put where it looks.
        release = tempfile.mkdtemp(prefix="zelh8w-release-")
        self.addCleanup(shutil.rmtree, release, True)
        target = dll_path(release)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(library, target)
        with Direct(release) as h8:
            self.assertEqual(h8.path, target)
            self.assertIs(h8.status(), True)

    def test_a_dll_that_cannot_load_names_itself_and_the_doctor(self):
        missing = os.path.join(folder, "nowhere", "ZELH8w.dll")
        with self.assertRaises(BridgeError) as caught:
            Direct(dll=missing)
        self.assertEqual(caught.exception.error, "not-loaded")
        self.assertIn(f"cannot load {missing}: ", caught.exception.message)
        self.assertIn("h8cmd doctor --dll", caught.exception.message)


if __name__ == "__main__":
    unittest.main()
