#!/usr/bin/env bash
# The simulator flavour of ZELH8w.dll: PE32 for i386, the library's four exports, and
# imports from Windows system DLLs alone: no i2cW.dll, and neither CreateFileA nor
# DeviceIoControl, the calls that would open and ask the register driver.
#   check_simulator_imports.sh OBJDUMP DLL...
set -uo pipefail
objdump=$1
shift
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
system_dlls='^(kernel32|user32|advapi32|msvcrt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
for dll in "$@"; do
  dump=$("$objdump" -p "$dll") || { fail "$dll: cannot be read"; continue; }
  format=$("$objdump" -f "$dll" | sed -n 's/.*file format //p')
  [ "$format" = "pei-i386" ] || fail "$dll: file format is '$format', not pei-i386"
  exports=$(printf '%s\n' "$dump" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | xargs)
  [ "$exports" = "H8DLL_loaded H8SendCommandThenRead H8SendCommandWData H8SendCommandWDataThenRead" ] ||
    fail "$dll: exports $exports"
  dlls=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$dlls" ] || fail "$dll: no import found (is this objdump's format?)"
  while read -r name; do
    [ -z "$name" ] && continue
    [[ $name =~ $system_dlls ]] || fail "$dll imports a DLL that is not the system's: $name"
  done <<<"$dlls"
  for call in CreateFileA DeviceIoControl I2C_Open I2C_Send I2C_Receive; do
    grep -qw "$call" <<<"$dump" && fail "$dll imports $call"
  done
  [ $status -eq 0 ] && echo "$dll: pei-i386; exports: $exports; imports: $(echo $dlls)"
done
exit $status
