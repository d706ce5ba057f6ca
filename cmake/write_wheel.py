#!/usr/bin/env python3
"""write_wheel.py PROJECT_DIR VERSION OUT_DIR

Makes the pure-Python wheel NAME-VERSION-py3-none-any.whl of the package in PROJECT_DIR
(its pyproject.toml's [project] table, the packages it lists, the readme) in OUT_DIR, with
VERSION from the build. The same bytes on every machine: entries in a fixed order (the
metadata last, RECORD at the very end), one fixed time, no owner or mode, and nothing
written into PROJECT_DIR."""
import base64
import hashlib
import os
import sys
import tomllib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_zip import write_entries  # noqa: E402

# Zip times in a wheel mean nothing to pip; the earliest DOS time keeps them out of the bytes.
EPOCH = 315532800


def digest(data):
    sha = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"sha256={sha}"


def package_files(project_dir, packages):
    files = []
    for package in packages:
        folder = os.path.join(project_dir, *package.split("."))
        for name in sorted(os.listdir(folder)):
            if name.endswith(".py"):
                with open(os.path.join(folder, name), "rb") as f:
                    files.append((f"{package.replace('.', '/')}/{name}", f.read()))
    return files


def metadata(project, version, readme):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version}",
             f"Summary: {project['description']}"]
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    lines.append("Description-Content-Type: text/markdown")
    return ("\n".join(lines) + "\n\n" + readme).encode()


def main(project_dir, version, out_dir):
    with open(os.path.join(project_dir, "pyproject.toml"), "rb") as f:
        config = tomllib.load(f)
    project = config["project"]
    with open(os.path.join(project_dir, project["readme"]), encoding="utf-8") as f:
        readme = f.read()
    # The file name's form of the project's name: runs of - _ . as one _.
    name = "_".join(part for part in
                    project["name"].replace("-", "_").replace(".", "_").split("_") if part)
    info = f"{name}-{version}.dist-info"
    entries = package_files(project_dir, config["tool"]["write-wheel"]["packages"])
    entries += [
        (f"{info}/METADATA", metadata(project, version, readme)),
        (f"{info}/WHEEL", b"Wheel-Version: 1.0\nGenerator: zelh8w write_wheel.py\n"
                          b"Root-Is-Purelib: true\nTag: py3-none-any\n"),
    ]
    record = "".join(f"{path},{digest(data)},{len(data)}\n" for path, data in entries)
    entries.append((f"{info}/RECORD", (record + f"{info}/RECORD,,\n").encode()))
    os.makedirs(out_dir, exist_ok=True)
    out = os.path.join(out_dir, f"{name}-{version}-py3-none-any.whl")
    write_entries(out + ".part", entries, EPOCH)
    os.replace(out + ".part", out)
    print(out)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
