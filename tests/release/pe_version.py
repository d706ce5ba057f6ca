#!/usr/bin/env python3
"""Reads the VERSIONINFO resource back out of PE files and compares it with one version.

    pe_version.py VERSION FILE...

Walks the file itself (headers, section table, .rsrc directory, the version block), so it
trusts nothing of the tool chain that wrote it. Prints what each file says; exits 1 when a
file has no version resource, or when its file or product version (text or numbers), its
original file name or its product name disagree with VERSION and the file."""
import os
import struct
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


class NotFound(Exception):
    pass


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def resource_section(pe):
    """The resource section's bytes and its RVA."""
    if pe[:2] != b"MZ":
        raise NotFound("not an MZ file")
    head = u32(pe, 0x3C)
    if pe[head:head + 4] != b"PE\0\0":
        raise NotFound("no PE signature")
    sections, optional_size = u16(pe, head + 6), u16(pe, head + 20)
    optional = head + 24
    magic = u16(pe, optional)
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    count = u32(pe, directories - 4)
    if count <= 2:
        raise NotFound("no resource directory entry")
    rva, size = struct.unpack_from("<II", pe, directories + 2 * 8)
    if rva == 0 or size == 0:
        raise NotFound("no resources")
    table = optional + optional_size
    for i in range(sections):
        at = table + 40 * i
        virtual_size, virtual_address, raw_size, raw_at = struct.unpack_from("<IIII", pe, at + 8)
        if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
            start = raw_at + (rva - virtual_address)
            return pe[start:start + size], rva
    raise NotFound("the resource directory lies in no section")


def directory_entries(rsrc, at):
    named, ids = u16(rsrc, at + 12), u16(rsrc, at + 14)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", rsrc, at + 16 + 8 * i)
        yield name, target


def resource_data(pe, kind, what, name=None):
    """The bytes of the first resource of type `kind` (of id `name`, if given), in its
    first language; NotFound names it as `what` when there is none."""
    rsrc, rva = resource_section(pe)
    at = 0
    for depth, wanted in enumerate((kind, name, None)):
        for entry, target in directory_entries(rsrc, at):
            if wanted is None or entry == wanted:
                break
        else:
            raise NotFound("no " + what)
        if depth < 2:
            if not target & 0x80000000:
                raise NotFound("resource tree ends early")
            at = target & 0x7FFFFFFF
        else:
            data_rva, size = struct.unpack_from("<II", rsrc, target)
            return rsrc[data_rva - rva:data_rva - rva + size]


def align4(n):
    return (n + 3) & ~3


def parse_block(data, at):
    """One version block: (key, value type, value bytes, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = align4(key_end + 2)
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_at:value_at + value_bytes]
    children, child = [], align4(value_at + value_bytes)
    while child < end:
        block = parse_block(data, child)
        children.append(block)
        child = align4(block[4])
    return key, value_type, value, children, end


def read_version(path):
    with open(path, "rb") as f:
        pe = f.read()
    block = resource_data(pe, RT_VERSION, "version resource")
    key, _, fixed, children, _ = parse_block(block, 0)
    if key != "VS_VERSION_INFO" or u32(fixed, 0) != FIXED_SIGNATURE:
        raise NotFound("the version block is malformed")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    numbers = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    result = {"fixed file": numbers(file_ms, file_ls),
              "fixed product": numbers(product_ms, product_ls)}
    for child in children:
        if child[0] != "StringFileInfo":
            continue
        for table in child[3]:
            for name, _, text, _, _ in table[3]:
                result[name] = text.decode("utf-16-le").rstrip("\0")
    return result


def problems(info, version, path):
    numbers = ".".join((version.split(".") + ["0"] * 4)[:4])
    wanted = {"FileVersion": version, "ProductVersion": version, "fixed file": numbers,
              "fixed product": numbers, "ProductName": "ZELH8w"}
    found = [f"{k} is {info.get(k)!r}, not {v!r}" for k, v in wanted.items() if info.get(k) != v]
    original = info.get("OriginalFilename", "")
    if original.lower() != os.path.basename(path).lower():
        found.append(f"OriginalFilename is {original!r}")
    if not info.get("FileDescription"):
        found.append("no FileDescription")
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    version, status = argv[1], 0
    for path in argv[2:]:
        try:
            info = read_version(path)
        except (NotFound, struct.error, KeyError, UnicodeDecodeError) as e:
            print(f"FAIL: {path}: {e}")
            status = 1
            continue
        print(f"{path}: " + ", ".join(f"{k} {v}" for k, v in sorted(info.items())))
        for problem in problems(info, version, path):
            print(f"FAIL: {path}: {problem}")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
