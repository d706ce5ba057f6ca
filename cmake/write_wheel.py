#!/usr/bin/env python3
"""write_wheel.py PROJECT_DIR VERSION OUT_DIR

Makes the pure-Python wheel NAME-VERSION-py3-none-any.whl of the package in PROJECT_DIR
(its pyproject.toml's [project] table, the packages it lists, the readme, the licence
file) in OUT_DIR, with VERSION from the build, in its metadata and in the package's
version file. The same bytes on every machine: entries in a fixed order (the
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


def version_file(version):
    """The version file's text in the wheel."""
    return (f"# The package's version, written by the build.\n"
            f"__version__ = \"{version}\"\n").encode()


def package_files(project_dir, packages, versioned, version):
    """Every file of each package (py.typed and other data too), less compiled Python;
    `versioned` (a path in the wheel) with the build's version."""
    files = []
    for package in packages:
        folder = os.path.join(project_dir, *package.split("."))
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path) or name.endswith((".pyc", ".pyo")):
                continue
            inside = f"{package.replace('.', '/')}/{name}"
            if inside == versioned:
                files.append((inside, version_file(version)))
                continue
            with open(path, "rb") as f:
                files.append((inside, f.read()))
    return files


def metadata(project, version, readme, license_name):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version}",
             f"Summary: {project['description']}"]
    lines += [f"Author: {a['name']}" for a in project.get("authors", [])]
    if "text" in project.get("license", {}):
        lines.append(f"License: {project['license']['text']}")
    if license_name:
        lines.append(f"License-File: {license_name}")
    lines += [f"Project-URL: {label}, {url}" for label, url in project.get("urls", {}).items()]
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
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
    settings = config["tool"]["write-wheel"]
    entries = package_files(project_dir, settings["packages"], settings.get("version-file"),
                            version)
    license_name = None
    if "license-file" in settings:
        license_name = os.path.basename(settings["license-file"])
        with open(os.path.join(project_dir, settings["license-file"]), "rb") as f:
            entries.append((f"{info}/{license_name}", f.read()))
    entries += [
        (f"{info}/METADATA", metadata(project, version, readme, license_name)),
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
