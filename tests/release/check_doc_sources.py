#!/usr/bin/env python3
"""check_doc_sources.py DOCS_DIR

The docs as the release zip holds them (docs/ of the zip is the tree's, byte for byte):
a reader with only the zip has no README.md, no ./x and none of the source folders. Every
paragraph, list or table (with the code shown after it) that names one of them must say
that it is the source tree's, unless the page's own head says so for the whole page.
Prints each passage that does not."""
import os
import re
import sys

# What only the source tree holds, as the docs name it. README.txt is the release's.
SOURCE_ONLY = re.compile(r"(?<![\w/.\\-])(\./x\b|(?:tests|sim|bench|tools|src|clients|cmake|build)/"
                         r"|README\.md|the README\b(?!\.txt))")
SAYS_SO = re.compile(r"source tree", re.I)


def passages(text):
    """The page's blocks (paragraphs, lists, tables: lines between blank ones), each with
    the fenced code that follows it; a block that ends with a colon leads into the next,
    which counts as part of it. The first is the page's head, its title with the block
    under it."""
    blocks, current, fenced = [], [], False
    for line in text.splitlines():
        if line.startswith("```"):
            if not fenced and not current and blocks:
                current = blocks.pop()  # the code shown by the block before it
            fenced = not fenced
        if line.strip() or fenced:
            current.append(line)
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    if len(blocks) > 1 and len(blocks[0]) == 1 and blocks[0][0].startswith("# "):
        blocks[:2] = [blocks[0] + blocks[1]]
    out = []
    for block in blocks:
        text = "\n".join(block)
        if out and out[-1].rstrip().endswith(":"):
            out[-1] += "\n" + text
        else:
            out.append(text)
    return out


def main(docs_dir):
    failures = []
    pages = sorted(n for n in os.listdir(docs_dir) if n.endswith(".md"))
    for name in pages:
        with open(os.path.join(docs_dir, name), encoding="utf-8") as f:
            found = passages(f.read())
        if found and SAYS_SO.search(found[0]):
            continue  # the head says it for the whole page
        for passage in found:
            mention = SOURCE_ONLY.search(passage)
            if mention and not SAYS_SO.search(passage):
                first = passage.strip().splitlines()[0][:100]
                failures.append(f"docs/{name}: names {mention.group(1)} without saying it is the "
                                f"source tree's: {first!r}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{len(pages)} pages: every passage that names the source tree says so")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
