#!/usr/bin/env bash
# Makes the release package from this build, unpacks it, and runs h8cmd status from the
# unpacked folder under Wine, with the machine's i2cW.dll (here the simulator's) installed.
#   check_package.sh BUILD_DIR NAME WINE_RUN I2CW_DLL
set -euo pipefail
build=$1 name=$2 wine_run=$3 i2cw=$4
work="$build/package-test"
rm -rf "$work"
mkdir -p "$work/unpacked"
cmake -DBUILD_DIR="$build" -DOUT_DIR="$work" -DNAME="$name" \
  -P "$(dirname "$0")/../../cmake/make_package.cmake" >/dev/null
(cd "$work/unpacked" && cmake -E tar xf "../$name.zip")
top="$work/unpacked/$name"
status=0
for f in ZELH8w.dll h8cmd.exe h8trace.exe README.txt include/ZELH8w.h lib/ZELH8w.def \
         lib/libZELH8w.dll.a trace/ZELH8w.dll docs/protocol.md docs/clients.md \
         docs/examples/client_runtime.c; do
  [ -f "$top/$f" ] || { echo "FAIL: the package lacks $f" >&2; status=1; }
done
cp "$i2cw" "$top/"
out=$(cd "$top" && "$wine_run" ./h8cmd.exe status | tr -d '\r') || { echo "FAIL: h8cmd status exit $?" >&2; exit 1; }
echo "$out"
[ "$out" = "ZELH8w.dll: loaded" ] || { echo "FAIL: unexpected answer" >&2; status=1; }
exit $status
