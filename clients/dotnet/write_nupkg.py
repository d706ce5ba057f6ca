#!/usr/bin/env python3
"""write_nupkg.py OUT.nupkg VERSION EPOCH PACKAGE_DIR ASSEMBLY_DIR TOP

The NuGet package ZELH8w: PACKAGE_DIR's nuspec (with VERSION), targets file and readme,
the managed API from ASSEMBLY_DIR, and the shipped native files and licence from TOP (the
release's staged folder, stripped and signed as the zip has them). A zip with the same
bytes on every machine, as write_zip.py writes them."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
from write_zip import write_entries  # noqa: E402

NATIVE = ["ZELH8w.dll", "x64/ZELH8w.dll", "x64/ZELH8w32/ZELH8w32host.exe",
          "x64/ZELH8w32/ZELH8w.dll"]
CONTENT_TYPES = (
    '<?xml version="1.0" encoding="utf-8"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="nuspec" ContentType="application/octet" />'
    '<Default Extension="dll" ContentType="application/octet" />'
    '<Default Extension="exe" ContentType="application/octet" />'
    '<Default Extension="xml" ContentType="application/octet" />'
    '<Default Extension="targets" ContentType="application/octet" />'
    '<Default Extension="txt" ContentType="application/octet" />'
    '</Types>\n').encode()


def read(*path):
    with open(os.path.join(*path), "rb") as f:
        return f.read()


def main(out, version, epoch, package_dir, assembly_dir, top):
    nuspec = read(package_dir, "ZELH8w.nuspec.in").replace(b"@VERSION@", version.encode())
    entries = [("ZELH8w.nuspec", nuspec), ("[Content_Types].xml", CONTENT_TYPES)]
    entries += [(f"lib/netstandard2.0/{name}", read(assembly_dir, name))
                for name in ("ZELH8w.Net.dll", "ZELH8w.Net.xml")]
    entries.append(("build/ZELH8w.targets", read(package_dir, "ZELH8w.targets")))
    entries += [(f"native/{name}", read(top, *name.split("/"))) for name in NATIVE]
    entries += [("LICENSE.txt", read(top, "LICENSE.txt")),
                ("README.txt", read(package_dir, "README.txt").replace(b"\r\n", b"\n")
                 .replace(b"\n", b"\r\n"))]
    write_entries(out, entries, epoch)


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(*sys.argv[1:])
