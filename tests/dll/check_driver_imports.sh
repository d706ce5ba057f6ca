#!/usr/bin/env bash
# Wine's ntoskrnl is all that a driver may import here.
#   check_driver_imports.sh OBJDUMP DRIVER.sys
set -euo pipefail
imports=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ "$imports" = ntoskrnl.exe ] || { echo "FAIL: $2 imports: $imports" >&2; exit 1; }
