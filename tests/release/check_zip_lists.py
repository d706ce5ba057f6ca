#!/usr/bin/env python3
"""check_zip_lists.py RELEASE.zip DOCS_DIR

Every list of the release's files against the files themselves, in one run:
  - README.txt's file list against the zip (check_readme_files.py);
  - SHA256SUMS inside the zip: every other file of the zip, once, each with its sum;
  - SHA256SUMS beside the zip: every zip and NuGet package of that folder, once, each
    with its sum;
  - docs/ of the zip against DOCS_DIR, the tree it was made from: the same files, byte
    for byte, whatever has been added to or taken from the tree."""
import hashlib
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_readme_files  # noqa: E402


def sum_list(text, where):
    """{name: sum} from sha256sum's format; a name given twice is a failure."""
    sums, failures = {}, []
    for line in text.splitlines():
        digest, sep, name = line.partition("  ")
        if not sep or len(digest) != 64:
            failures.append(f"{where}: a line not in sha256sum's format: {line!r}")
        elif name in sums:
            failures.append(f"{where} names {name} twice")
        else:
            sums[name] = digest
    return sums, failures


def compare_sums(listed, actual, where):
    """`listed` {name: sum} against `actual` {name: bytes}."""
    failures = [f"{where} does not name {n}" for n in sorted(actual.keys() - listed.keys())]
    failures += [f"{where} names {n}, which is not there" for n in sorted(listed.keys() - actual.keys())]
    failures += [f"{where}: the sum of {n} is wrong" for n in sorted(listed.keys() & actual.keys())
                 if hashlib.sha256(actual[n]).hexdigest() != listed[n]]
    return failures


def tree_files(folder):
    """{path with /: bytes} of every file below folder."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return files


def main(zip_path, docs_dir):
    status = check_readme_files.main(zip_path)
    with zipfile.ZipFile(zip_path) as z:
        files = {n: z.read(n) for n in z.namelist() if not n.endswith("/")}
    top = next(iter(files)).split("/", 1)[0] + "/"
    inside = {n[len(top):]: data for n, data in files.items()}

    listed, failures = sum_list(inside.get("SHA256SUMS", b"").decode("utf-8"), "SHA256SUMS")
    failures += compare_sums(listed, {n: d for n, d in inside.items() if n != "SHA256SUMS"},
                             "SHA256SUMS")

    folder = os.path.dirname(os.path.abspath(zip_path))
    beside = os.path.join(folder, "SHA256SUMS")
    with open(beside, encoding="utf-8") as f:
        listed, more = sum_list(f.read(), "SHA256SUMS beside the zip")
    failures += more
    zips = {}
    for name in os.listdir(folder):
        if name.endswith((".zip", ".nupkg")):
            with open(os.path.join(folder, name), "rb") as f:
                zips[name] = f.read()
    failures += compare_sums(listed, zips, "SHA256SUMS beside the zip")

    docs = {n[len("docs/"):]: d for n, d in inside.items() if n.startswith("docs/")}
    tree = tree_files(docs_dir)
    failures += [f"the zip lacks docs/{n}" for n in sorted(tree.keys() - docs.keys())]
    failures += [f"the zip has docs/{n}, which the tree lacks" for n in sorted(docs.keys() - tree.keys())]
    failures += [f"docs/{n} differs from the tree's" for n in sorted(tree.keys() & docs.keys())
                 if tree[n] != docs[n]]

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"SHA256SUMS names the other {len(inside) - 1} files of the zip, the one beside it "
              f"the {len(zips)} zips; docs/ holds the tree's {len(tree)} files")
    return 1 if failures or status else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
