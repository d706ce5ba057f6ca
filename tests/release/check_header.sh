#!/usr/bin/env bash
# Compiles header_calls.c, which calls every export, under each C and C++ standard with
# each compiler at hand, warnings as errors. Fails on a missing compiler too: they all
# come with ./x setup.
#   check_header.sh SOURCE_DIR
set -uo pipefail
src=$1
flags=(-Wall -Wextra -pedantic -Werror -fsyntax-only -I "$src/include")
file="$src/tests/release/header_calls.c"
mingw=i686-w64-mingw32
status=0 runs=0

compile() { # compiler language standard
  local cc=$1 lang=$2 std=$3 extra=()
  [ "$lang" = c ] && extra=(-Wstrict-prototypes)
  if ! command -v "$cc" >/dev/null; then
    echo "FAIL: $cc is not installed"; status=1; return
  fi
  runs=$((runs + 1))
  if out=$("$cc" -x "$lang" -std="$std" "${flags[@]}" "${extra[@]}" "$file" 2>&1); then
    echo "ok: $cc -std=$std"
  else
    echo "FAIL: $cc -std=$std"; echo "$out"; status=1
  fi
}

for cc in gcc clang clang-19 $mingw-gcc-posix; do
  for std in c89 c99 c11 c17 c2x; do compile "$cc" c "$std"; done
done
compile clang-19 c c23
for cxx in g++ clang++ clang++-19 $mingw-g++-posix; do
  for std in c++98 c++11 c++14 c++17 c++20; do compile "$cxx" c++ "$std"; done
done
echo "$runs compilations"
exit $status
