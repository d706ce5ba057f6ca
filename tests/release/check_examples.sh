#!/usr/bin/env bash
# The examples that cannot run here, checked as far as this machine allows: the C#
# programs compile for x86 with warnings as errors; the Python ones compile, and the
# direct client, run by this (64-bit) interpreter, stops with its bitness message; every
# code block of docs/clients.md is an excerpt of a file in docs/examples (or the header).
# The C and CMake examples are built and run under Wine by the example_* and
# package_unpacked_runs tests.
#   check_examples.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1 work=$2 examples=$1/docs/examples
status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf "$work" && mkdir -p "$work"

for cs in "$examples"/*.cs; do
  out="$work/$(basename "$cs" .cs).exe"
  mcs -platform:x86 -warnaserror -out:"$out" "$cs" || fail "$cs does not compile"
done

for py in "$examples"/*.py; do
  python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])' "$py" ||
    fail "$py does not compile"
done
if [ "$(python3 -c 'import struct; print(struct.calcsize("P"))')" = 8 ]; then
  out=$(python3 "$examples/client.py" "$work" 2>&1)
  rc=$?
  [ $rc -eq 1 ] && grep -q '32-bit Python' <<<"$out" ||
    fail "client.py under a 64-bit Python: exit $rc, said: $out"
fi

python3 "$src/tests/release/doc_excerpts.py" "$src/docs/clients.md" "$examples"/*.* \
  "$examples/cmake/CMakeLists.txt" "$src/include/ZELH8w.h" || status=1
exit $status
