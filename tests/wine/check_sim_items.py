#!/usr/bin/env python3
"""check_sim_items.py SCRIPT_PARSER README

Every item that the simulator's script parser (sim/model/script.cpp, shared by the
stand-ins and the simulator flavour) reads has its row, with an example, in the README's
table of the simulator's script, and the table names no item that the parser does not
read."""
import re
import sys

sim_path, readme_path = sys.argv[1], sys.argv[2]
with open(sim_path, encoding="utf-8") as f:
    source = f.read()
# {"NAME", Kind::...} for NAME=VALUE; item.Is("NAME") for bare items;
# name.StartsWith("reply.") for the per-command ones, written reply.CC in the table.
read = set(re.findall(r'\{"(\w+)", Kind::', source))
read |= set(re.findall(r'item\.Is\("(\w+)"\)', source))
read |= {prefix + "CC" for prefix in re.findall(r'name\.StartsWith\("(\w+\.)"\)', source)}

with open(readme_path, encoding="utf-8") as f:
    readme = f.read()
section = re.search(r"^#+ The simulator's script\n(.*?)(?=^#)", readme, re.M | re.S)
rows = {}
for line in (section.group(1) if section else "").splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    name = re.match(r"`([\w.]+?)(?:=[^`]*)?`$", cells[0]) if len(cells) == 3 else None
    if name:
        rows[name.group(1)] = cells[2]

failures = []
if not read:
    failures.append(f"found no item in {sim_path}")
if not section:
    failures.append(f"{readme_path} has no section \"The simulator's script\"")
failures += [f"{readme_path} does not list the item {n}" for n in sorted(read - rows.keys())]
failures += [f"{readme_path} lists {n}, which the simulator does not read"
             for n in sorted(rows.keys() - read)]
failures += [f"{readme_path}: the item {n} has no example" for n in sorted(rows)
             if not rows[n].startswith("`")]
for failure in failures:
    print("FAIL:", failure)
print("PASS" if not failures else f"FAIL ({len(failures)} failed checks)",
      f"({len(read)} items)")
sys.exit(1 if failures else 0)
