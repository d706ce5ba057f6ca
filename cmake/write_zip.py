#!/usr/bin/env python3
"""write_zip.py OUT.zip STAGE_DIR FOLDER EPOCH

Zips STAGE_DIR/FOLDER as FOLDER/... with the same bytes on every machine: entries in
sorted order, files only, every time EPOCH (seconds, UTC), and no owner, group or Unix
mode (a zip from Windows carries none either)."""
import os
import sys
import time
import zipfile


def write_entries(out, entries, epoch):
    """Writes (name, bytes) pairs into the zip OUT in the order given, each with the time
    EPOCH and no owner or mode."""
    # DOS times start in 1980.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    with zipfile.ZipFile(out, "w") as z:
        for name, data in entries:
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.create_system = 0  # MS-DOS: external attributes are DOS flags
            entry.external_attr = 0x20  # archive
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data, compresslevel=9)


def main(out, stage, folder, epoch):
    names = []
    for root, _, files in os.walk(os.path.join(stage, folder)):
        names += [os.path.relpath(os.path.join(root, f), stage).replace(os.sep, "/")
                  for f in files]

    def contents():
        for name in sorted(names):
            with open(os.path.join(stage, name), "rb") as f:
                yield name, f.read()

    write_entries(out, contents(), epoch)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
