#!/usr/bin/env bash
# The 64-bit twin and its helper, as a 64-bit program finds them: the twin PE32+ for
# x86-64 with exactly the four exports of the 32-bit DLL, undecorated; the helper PE32,
# windowless (GUI subsystem), beside the real 32-bit DLL.
#   check_twin_files.sh OBJDUMP_I686 OBJDUMP_X86_64 X64_BIN_DIR
set -euo pipefail
objdump32=$1 objdump64=$2 bin64=$3
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
format() { { "$2" -f "$1" 2>/dev/null || true; } | sed -n 's/.*file format //p'; }

twin=$bin64/ZELH8w.dll helper=$bin64/ZELH8w32/ZELH8w32host.exe dll32=$bin64/ZELH8w32/ZELH8w.dll
[ "$(format "$twin" "$objdump64")" = pei-x86-64 ] || fail "$twin is not PE32+ x86-64"
[ "$(format "$helper" "$objdump32")" = pei-i386 ] || fail "$helper is not PE32 i386"
[ "$(format "$dll32" "$objdump32")" = pei-i386 ] || fail "$dll32 is not PE32 i386"

exports() {
  "$objdump64" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^\s*\[ *[0-9]*\] //p'
}
want=$(printf '%s\n' H8DLL_loaded H8SendCommandThenRead H8SendCommandWData H8SendCommandWDataThenRead)
got=$(exports "$twin")
[ "$got" = "$want" ] || fail "the twin exports:
$got
instead of:
$want"

subsystem=$("$objdump32" -p "$helper" | sed -n 's/^Subsystem\s*[0-9a-f]*\s*//p')
[ "$subsystem" = "(Windows GUI)" ] || fail "the helper's subsystem is $subsystem, not (Windows GUI)"
# Nothing but the system: the twin carries its run-time inside it.
imports=$("$objdump64" -p "$twin" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
[ "$imports" = "advapi32.dll bcrypt.dll kernel32.dll msvcrt.dll " ] || fail "the twin imports: $imports"
[ $status -eq 0 ] && echo "twin and helper files as expected"
exit $status
