#!/usr/bin/env python3
"""check_readme_files.py RELEASE.zip

README.txt's file list (its "Files" section) must name every file and every folder of the
release zip, and nothing that is not in it. An entry is a line that starts with exactly
two spaces and a path (backslashes, a folder ending in one); deeper indented lines carry
on the description of the entry above them."""
import re
import sys
import zipfile


def readme_entries(text):
    """The paths that README.txt's Files section names, with / for \\."""
    match = re.search(r"^Files\r?\n-+\r?\n(.*?)(?:\r?\n\r?\n(?! )|\Z)", text, re.M | re.S)
    if not match:
        return None
    return [m.group(1).replace("\\", "/") for m in re.finditer(r"^  (\S+)", match.group(1), re.M)]


def zip_entries(z):
    """The files and folders of the release zip below its one top folder (folders with
    a trailing /), and that folder's name."""
    names = [n for n in z.namelist() if not n.endswith("/")]
    top = names[0].split("/", 1)[0]
    paths = set()
    for name in names:
        if not name.startswith(top + "/"):
            raise SystemExit(f"FAIL: {name} is outside the zip's top folder {top}")
        parts = name[len(top) + 1:].split("/")
        paths.add("/".join(parts))
        paths.update("/".join(parts[:i]) + "/" for i in range(1, len(parts)))
    return paths, top


def main(zip_path):
    with zipfile.ZipFile(zip_path) as z:
        paths, top = zip_entries(z)
        readme = z.read(f"{top}/README.txt").decode("utf-8")
    named = readme_entries(readme)
    if named is None:
        print("FAIL: README.txt has no Files section")
        return 1
    failures = [f"README.txt names {p} twice" for p in sorted({p for p in named if named.count(p) > 1})]
    failures += [f"README.txt does not name {p}" for p in sorted(paths - set(named))]
    failures += [f"README.txt names {p}, which the zip lacks" for p in sorted(set(named) - paths)]
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"README.txt names each of the {len(paths)} files and folders of {top}.zip")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
