#!/usr/bin/env bash
# The 64-bit prefix runs the very same 32-bit files as the 32-bit one; only the stand-in
# driver and the 64-bit peers are x86-64. Fails on any file of the wrong kind.
#   check_bitness.sh OBJDUMP_I686 OBJDUMP_X86_64 BIN_DIR X64_BIN_DIR
set -euo pipefail
objdump32=$1 objdump64=$2 bin=$3 bin64=$4
status=0 checked=0
fail() { echo "FAIL: $*" >&2; status=1; }

# format FILE OBJDUMP: the PE format objdump names ("pei-i386" is PE32 for i386,
# "pei-x86-64" PE32+ for x86-64).
format() { { "$2" -f "$1" 2>/dev/null || true; } | sed -n 's/.*file format //p'; }

expect() {
  local want=$1 objdump=$2 file
  shift 2
  for file in "$@"; do
    [ -f "$file" ] || { fail "missing: $file"; continue; }
    local got
    got=$(format "$file" "$objdump")
    [ "$got" = "$want" ] || fail "$file is '${got:-unknown to $(basename "$objdump")}', not $want"
    checked=$((checked + 1))
  done
}

# The files that must be there, then every other program beside them.
shopt -s nullglob
expect pei-i386 "$objdump32" "$bin/ZELH8w.dll" "$bin/trace/ZELH8w.dll" "$bin/i2cW.dll" \
  "$bin/h8cmd.exe" "$bin/h8trace.exe" "$bin/e2e.exe" "$bin/e2e_wow64.exe"
expect pei-i386 "$objdump32" "$bin"/*.exe "$bin"/*.dll "$bin"/trace/*.dll "$bin"/diagnostic/*.dll
expect pei-x86-64 "$objdump64" "$bin64/lm78sim.sys" "$bin64/lock_peer.exe" \
  "$bin64/bridge_client.exe" "$bin64"/*.exe
echo "$checked files checked"
exit $status
