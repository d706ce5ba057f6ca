#!/usr/bin/env python3
"""check_wheel.py SOURCE_DIR WHEEL VERSION

The Python package as the release ships it, without Wine or pip: the wheel that the build
made for VERSION, and one made here for another version, so that a version written into a
file instead of taken from the project shows:
  - the wheel's file name, its .dist-info folder and its METADATA's Version carry the
    version exactly (pip would take "1.0" for 1.0.0; these must not differ at all);
  - it holds every file of each package that pyproject.toml lists, byte for byte, and
    nothing else but its .dist-info; RECORD names every file once, with its sum and size;
  - the package's version file in the wheel gives that version as __version__, its
    METADATA the licence (with the licence file beside it in the .dist-info);
  - README.txt (cmake/release-readme.txt, made with that version) names that wheel in its
    file list;
  - every pip line of the docs, README.txt, the package's README and the examples is the
    one install line, INSTALL below."""
import base64
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import tomllib
import zipfile

OTHER = "2.34.567"  # parts unlike each other and unlike 1.0.0
# In the release's folder, with no network: pip finds the wheel by the package's name.
INSTALL = "pip install --no-index --find-links python zelh8w-bridge"


def settings(source):
    with open(os.path.join(source, "clients", "python", "pyproject.toml"), "rb") as f:
        return tomllib.load(f)


def package_files(source):
    """{path in the wheel: bytes} of every file of the packages that pyproject.toml lists,
    the version file left out (its text is the build's)."""
    project = os.path.join(source, "clients", "python")
    config = settings(source)["tool"]["write-wheel"]
    packages, versioned = config["packages"], config["version-file"]
    files = {}
    for package in packages:
        folder = os.path.join(project, *package.split("."))
        for root, dirs, names in os.walk(folder):
            dirs[:] = [d for d in dirs if d != "__pycache__"]
            for name in names:
                if name.endswith(".pyc"):
                    continue
                path = os.path.join(root, name)
                inside = os.path.relpath(path, project).replace(os.sep, "/")
                if inside != versioned:
                    with open(path, "rb") as f:
                        files[inside] = f.read()
    return files


def check_versioned(source, wheel, version, entries, info):
    """The version file's __version__, the licence in METADATA and its file."""
    failures = []
    config = settings(source)
    versioned = config["tool"]["write-wheel"]["version-file"]
    found = {}
    try:
        exec(entries.get(versioned, b"").decode("utf-8"), found)  # noqa: S102, our own file
    except SyntaxError as error:
        failures.append(f"{wheel}: {versioned} does not parse: {error}")
    if found.get("__version__") != version:
        failures.append(f"{wheel}: {versioned} gives __version__ {found.get('__version__')!r}, "
                        f"the project {version}")
    head = entries.get(info + "METADATA", b"").decode("utf-8").split("\n\n", 1)[0]
    licence = config["project"]["license"]["text"]
    if f"\nLicense: {licence}\n" not in head + "\n":
        failures.append(f"{wheel}: METADATA gives no License: {licence}")
    licence_file = os.path.join(source, "clients", "python",
                                config["tool"]["write-wheel"]["license-file"])
    with open(licence_file, "rb") as f:
        licence_text = f.read()
    if entries.get(info + os.path.basename(licence_file)) != licence_text:
        failures.append(f"{wheel}: its .dist-info lacks {os.path.basename(licence_file)}")
    return failures


def check_wheel(source, wheel, version, expected):
    failures = []
    name = os.path.basename(wheel)
    match = re.fullmatch(r"([A-Za-z0-9_]+)-([^-]+)-py3-none-any\.whl", name)
    if not match:
        return [f"{name}: not a wheel's file name"]
    dist, named = match.groups()
    if named != version:
        failures.append(f"{name}: the file name says version {named}, the project {version}")
    info = f"{dist}-{version}.dist-info/"
    with zipfile.ZipFile(wheel) as z:
        entries = {n: z.read(n) for n in z.namelist() if not n.endswith("/")}
    failures += check_versioned(source, name, version, entries, info)
    versioned = settings(source)["tool"]["write-wheel"]["version-file"]
    inside = {n: d for n, d in entries.items() if not n.startswith(info) and n != versioned}
    failures += [f"{name} lacks {n}" for n in sorted(expected.keys() - inside.keys())]
    failures += [f"{name} holds {n}, which is not the package's" for n in
                 sorted(inside.keys() - expected.keys())]
    failures += [f"{name}: {n} differs from the source" for n in
                 sorted(expected.keys() & inside.keys()) if expected[n] != inside[n]]
    metadata = entries.get(info + "METADATA", b"").decode("utf-8")
    versions = re.findall(r"^Version: (.*)$", metadata.split("\n\n", 1)[0], re.M)
    if versions != [version]:
        failures.append(f"{name}: METADATA gives Version {versions}, the project {version}")
    record = entries.get(info + "RECORD", b"").decode("utf-8").splitlines()
    listed = {}
    for line in record:
        path, digest, size = line.rsplit(",", 2)
        if path in listed:
            failures.append(f"{name}: RECORD names {path} twice")
        listed[path] = (digest, size)
    for path, data in entries.items():
        sha = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        want = ("", "") if path == info + "RECORD" else (f"sha256={sha}", str(len(data)))
        if listed.get(path) != want:
            failures.append(f"{name}: RECORD has {listed.get(path)} for {path}, not {want}")
    failures += [f"{name}: RECORD names {p}, which is not in it" for p in
                 sorted(listed.keys() - entries.keys())]
    return failures


def check_readme(source, version, wheel_name):
    with open(os.path.join(source, "cmake", "release-readme.txt"), encoding="utf-8") as f:
        readme = f.read().replace("@PROJECT_VERSION@", version)
    failures = []
    if f"\n  python\\{wheel_name}\n" not in readme:
        failures.append(f"README.txt made for {version} does not list python\\{wheel_name}")
    return failures


def check_install_lines(source):
    """Every pip line that a reader may copy, anywhere in the docs, is INSTALL."""
    texts = [os.path.join(source, "README.md"), os.path.join(source, "cmake", "release-readme.txt"),
             os.path.join(source, "clients", "python", "README.md")]
    for root, _, names in os.walk(os.path.join(source, "docs")):
        texts += [os.path.join(root, n) for n in names if n.endswith((".md", ".py", ".cs", ".c"))]
    failures, seen = [], 0
    for path in texts:
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"[\s`]+", " ", f.read())
        for match in re.finditer(r"pip install ", text):
            seen += 1
            line = text[match.start():match.start() + len(INSTALL) + 1]
            if not re.fullmatch(re.escape(INSTALL) + r"[\s.,;:)]?", line):
                failures.append(f"{os.path.relpath(path, source)}: `{text[match.start():][:80]}`"
                                f" is not the install line `{INSTALL}`")
    if not seen:
        failures.append("no doc shows the install line")
    return failures


def main(source, wheel, version):
    expected = package_files(source)
    failures = [] if expected else ["pyproject.toml lists no package with files"]
    failures += check_wheel(source, wheel, version, expected)
    failures += check_readme(source, version, os.path.basename(wheel))
    failures += check_install_lines(source)
    with tempfile.TemporaryDirectory() as out:
        made = subprocess.run([sys.executable, os.path.join(source, "cmake", "write_wheel.py"),
                               os.path.join(source, "clients", "python"), OTHER, out],
                              capture_output=True, text=True)
        other = made.stdout.strip()
        if made.returncode != 0 or not os.path.isfile(other):
            failures.append(f"write_wheel.py for {OTHER} failed: {made.stderr.strip()}")
        else:
            failures += check_wheel(source, other, OTHER, expected)
            failures += check_readme(source, OTHER, os.path.basename(other))
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{os.path.basename(wheel)} and one for {OTHER}: {len(expected)} files of the "
              f"package each, their version exact; README.txt names each")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
