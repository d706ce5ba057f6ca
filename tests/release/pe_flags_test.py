#!/usr/bin/env python3
"""Each mark that pe_flags.py checks, taken away from a copy of a built file, is named.

    pe_flags_test.py DLL32 PROGRAM32 [DLL64]

The files as built pass; each copy with one mark cleared (or one manifest word changed)
must fail with exactly that mark's problem, so that a check that always passes is seen.
Exits 1 when one of them is missed or another problem is named."""
import struct
import sys

import pe_flags
from pe_version import u16, u32


def header(pe):
    head = u32(pe, 0x3C)
    optional = head + 24
    wide = u16(pe, optional) == 0x20B
    return head + 22, optional + 70, optional + (112 if wide else 96), wide


def clear_dll_characteristic(bit):
    def change(pe):
        _, dll_characteristics, _, _ = header(pe)
        struct.pack_into("<H", pe, dll_characteristics, u16(pe, dll_characteristics) & ~bit)
    return change


def strip_relocations(pe):
    characteristics, _, _, _ = header(pe)
    struct.pack_into("<H", pe, characteristics, u16(pe, characteristics) | pe_flags.FILE_RELOCS_STRIPPED)


def empty_relocation_directory(pe):
    _, _, directories, _ = header(pe)
    struct.pack_into("<I", pe, directories + 8 * pe_flags.BASE_RELOCATION_DIRECTORY + 4, 0)


def replace(old, new):
    def change(pe):
        at = pe.find(old)
        if at < 0:
            raise LookupError(f"{old!r} is not in the file")
        pe[at:at + len(old)] = new
    return change


def not_a_pe(pe):
    pe[0:2] = b"ZM"


EVERY_FILE = [
    ("DEP cleared", clear_dll_characteristic(pe_flags.NX_COMPAT), "no DEP (NX_COMPAT)"),
    ("ASLR cleared", clear_dll_characteristic(pe_flags.DYNAMIC_BASE), "no ASLR (DYNAMIC_BASE)"),
    ("relocations stripped", strip_relocations, "no relocations: ASLR cannot move it"),
    ("no relocation directory", empty_relocation_directory, "no relocations: ASLR cannot move it"),
    ("no PE signature", not_a_pe, "not a PE file"),
]
SIXTY_FOUR_BIT = [
    ("high-entropy ASLR cleared", clear_dll_characteristic(pe_flags.HIGH_ENTROPY_VA),
     "64-bit without high-entropy ASLR (HIGH_ENTROPY_VA)"),
]
PROGRAM = [
    ("terminal-server mark cleared", clear_dll_characteristic(pe_flags.TERMINAL_SERVER_AWARE),
     "a program that is not terminal-server aware"),
    ("manifest without asInvoker", replace(b'level="asInvoker"', b'level="asInvokeX"'),
     "the manifest does not ask for asInvoker"),
    ("manifest without Windows 10", replace(pe_flags.WINDOWS_10_AND_11.encode(),
                                            pe_flags.WINDOWS_10_AND_11.replace("8e0f", "0e0f").encode()),
     "the manifest does not name Windows 10 and 11"),
]


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    failures = 0
    for index, path in enumerate(argv[1:]):
        with open(path, "rb") as f:
            built = f.read()
        found = pe_flags.problems(built)
        if found:
            print(f"FAIL: {path} as built: {found}")
            failures += 1
        changes = EVERY_FILE + (PROGRAM if index == 1 else []) + \
            (SIXTY_FOUR_BIT if header(built)[3] else [])
        for what, change, expected in changes:
            pe = bytearray(built)
            change(pe)
            found = pe_flags.problems(bytes(pe))
            verdict = "ok" if found == [expected] else "FAIL"
            print(f"{verdict}: {path}, {what}: {found}")
            failures += verdict != "ok"
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
