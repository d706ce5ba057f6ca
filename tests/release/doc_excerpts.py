#!/usr/bin/env python3
"""doc_excerpts.py DOC.md FILE...

Every fenced code block of DOC.md must be an excerpt of one of the FILEs: its lines, with
leading and trailing blanks ignored, appear in that file in the same order (a block may
leave lines out between them, as a snippet does). So the
documentation shows only code that the tests build, and cannot drift from it."""
import re
import sys


def stripped(lines):
    return [line.strip() for line in lines if line.strip()]


def blocks(text):
    for match in re.finditer(r"^```(\w*)\n(.*?)^```", text, re.M | re.S):
        line = text.count("\n", 0, match.start()) + 1
        yield line, match.group(1), stripped(match.group(2).splitlines())


def contains(haystack, needle):
    rest = iter(haystack)
    return all(line in rest for line in needle)


def main(doc, files):
    sources = {}
    for name in files:
        with open(name, encoding="utf-8") as f:
            sources[name] = stripped(f.read().splitlines())
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    status = 0
    for line, language, block in blocks(text):
        found = [name for name, lines in sources.items() if contains(lines, block)]
        if found:
            print(f"{doc}:{line}: {language} block from {found[0]}")
        else:
            print(f"FAIL: {doc}:{line}: the {language or 'plain'} block is in no example file")
            status = 1
    return status


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
