#!/usr/bin/env python3
"""Checks the security and compatibility marks of shipped PE files.

    pe_flags.py FILE...

Every file: ASLR (dynamic base) with its relocations kept, DEP (NX compatible), and
high-entropy ASLR when it is 64-bit. Every program (not a DLL) also: terminal-server aware
and an embedded manifest (resource 1 of type 24) that asks for asInvoker and names Windows
10 and 11 as supported. Reads the headers itself, as pe_version.py does. Exits 1 when a
file lacks one of them."""
import struct
import sys

from pe_version import NotFound, resource_data, u16, u32

RT_MANIFEST = 24
FILE_RELOCS_STRIPPED = 0x0001
FILE_DLL = 0x2000
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
TERMINAL_SERVER_AWARE = 0x8000
BASE_RELOCATION_DIRECTORY = 5
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def problems(pe):
    if pe[:2] != b"MZ" or pe[u32(pe, 0x3C):u32(pe, 0x3C) + 4] != b"PE\0\0":
        return ["not a PE file"]
    head = u32(pe, 0x3C)
    characteristics = u16(pe, head + 22)
    optional = head + 24
    magic = u16(pe, optional)
    wide = magic == 0x20B
    dll_characteristics = u16(pe, optional + 70)
    directories = optional + (112 if wide else 96)
    relocations = u32(pe, directories + 8 * BASE_RELOCATION_DIRECTORY + 4)
    found = []
    if not dll_characteristics & DYNAMIC_BASE:
        found.append("no ASLR (DYNAMIC_BASE)")
    if characteristics & FILE_RELOCS_STRIPPED or relocations == 0:
        found.append("no relocations: ASLR cannot move it")
    if not dll_characteristics & NX_COMPAT:
        found.append("no DEP (NX_COMPAT)")
    if wide and not dll_characteristics & HIGH_ENTROPY_VA:
        found.append("64-bit without high-entropy ASLR (HIGH_ENTROPY_VA)")
    if characteristics & FILE_DLL:
        return found
    if not dll_characteristics & TERMINAL_SERVER_AWARE:
        found.append("a program that is not terminal-server aware")
    try:
        manifest = resource_data(pe, RT_MANIFEST, "manifest", 1).decode("utf-8")
    except (NotFound, UnicodeDecodeError) as e:
        return found + [f"a program without its manifest ({e})"]
    if 'level="asInvoker"' not in manifest:
        found.append("the manifest does not ask for asInvoker")
    if WINDOWS_10_AND_11 not in manifest.lower():
        found.append("the manifest does not name Windows 10 and 11")
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    status = 0
    for path in argv[1:]:
        with open(path, "rb") as f:
            pe = f.read()
        try:
            found = problems(pe)
        except (struct.error, KeyError) as e:
            found = [f"unreadable headers ({e})"]
        for problem in found:
            print(f"FAIL: {path}: {problem}")
        status |= bool(found)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
