#!/usr/bin/env bash
# The examples, checked without Wine as far as this machine allows: the C#
# programs compile with warnings as errors (client.cs for x86 and AnyCPU, the others for
# x86); the Python ones compile, and the direct client, run by this (64-bit)
# interpreter, goes for the twin in x64 and stops with a message; every code block of
# docs/clients.md is an excerpt of a file in docs/examples (or the header).
# The C and CMake examples are built and run under Wine by the example_* tests, and every
# example by the lines of its head from the unpacked release by package_unpacked_runs
# (run_examples.py).
#   check_examples.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1 work=$2 examples=$1/docs/examples
status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf "$work" && mkdir -p "$work"

# client.cs picks the DLL of its bitness: for AnyCPU as for x86.
for cs in "$examples"/*.cs; do
  for platform in x86 anycpu; do
    [ $platform = anycpu ] && [ "$(basename "$cs")" != client.cs ] && continue
    out="$work/$(basename "$cs" .cs)-$platform.exe"
    mcs -platform:$platform -warnaserror -out:"$out" "$cs" || fail "$cs does not compile for $platform"
  done
done

for py in "$examples"/*.py; do
  python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])' "$py" ||
    fail "$py does not compile"
done
if [ "$(python3 -c 'import struct; print(struct.calcsize("P"))')" = 8 ]; then
  out=$(python3 "$examples/client.py" "$work" 2>&1)
  rc=$?
  [ $rc -eq 1 ] && grep -q "cannot load $work/x64/ZELH8w.dll" <<<"$out" ||
    fail "client.py under a 64-bit Python, to load the twin: exit $rc, said: $out"
fi

python3 "$src/tests/release/doc_excerpts.py" "$src/docs/clients.md" "$examples"/*.* \
  "$examples/cmake/CMakeLists.txt" "$examples"/dotnet/* "$src/include/ZELH8w.h" || status=1
exit $status
