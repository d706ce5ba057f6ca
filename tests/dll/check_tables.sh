#!/usr/bin/env bash
# Reads the built DLL's headers and fails on any difference from what clients rely on:
# PE32 for i386, exactly the four undecorated exports, and imports only from i2cW.dll
# (its three names) and Windows system DLLs. The default build imports no
# OutputDebugStringA; the trace build (third argument "trace") must.
set -euo pipefail
objdump=$1
dll=$2
hook=${3:-quiet}
dump=$("$objdump" -p "$dll")
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

format=$("$objdump" -f "$dll" | sed -n 's/.*file format //p')
[ "$format" = "pei-i386" ] || fail "file format is '$format', not pei-i386"

exports=$(printf '%s\n' "$dump" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected_exports=$(printf '%s\n' H8DLL_loaded H8SendCommandThenRead H8SendCommandWData \
  H8SendCommandWDataThenRead | sort)
[ "$exports" = "$expected_exports" ] || fail "exports differ:
$(diff <(echo "$expected_exports") <(echo "$exports") || true)"

dlls=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
system_dlls='^(kernel32|user32|advapi32|msvcrt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
while read -r name; do
  [ -z "$name" ] && continue
  [ "$name" = i2cw.dll ] && continue
  [[ $name =~ $system_dlls ]] || fail "imports a non-system DLL: $name"
done <<<"$dlls"
grep -qx i2cw.dll <<<"$dlls" || fail "does not import i2cW.dll"

i2c_imports=$(printf '%s\n' "$dump" |
  awk '/DLL Name: i2cW.dll/{on=1; next} on && /^\s*$/{on=0} on && NF==3 && $1 ~ /^[0-9a-f]+$/ {print $3}' |
  sort)
expected_i2c=$(printf '%s\n' I2C_Open I2C_Receive I2C_Send)
[ "$i2c_imports" = "$expected_i2c" ] || fail "i2cW.dll imports differ:
$(diff <(echo "$expected_i2c") <(echo "$i2c_imports") || true)"

if grep -q 'OutputDebugStringA' <<<"$dump"; then
  [ "$hook" = trace ] || fail "the default build imports OutputDebugStringA"
else
  [ "$hook" != trace ] || fail "the trace build does not import OutputDebugStringA"
fi

if [ $status -eq 0 ]; then
  echo "pei-i386; exports: $(echo $exports); imports: $(echo $dlls)"
fi
exit $status
