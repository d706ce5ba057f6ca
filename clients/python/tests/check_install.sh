#!/usr/bin/env bash
# Installs the package as a Windows user would, from the unpacked release zip and without
# network: the wheel in its python folder, with pip alone, into a fresh virtual environment
# that sees none of the system's packages, by the line that the docs give. Then runs the
# package's tests with that
# environment's Python, against a stand-in bridge and against the release's own h8cmd.exe
# under Wine, and checks that none of it wrote into the release folder.
#   check_install.sh WORK_DIR RELEASE_ZIP WINE_RUN SIM_TOOL_EXE I2CW_DLL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(cd "$1" && pwd)/python-test zip=$(realpath "$2") wine_run=$3 sim_tool=$4 i2cw=$5
rm -rf "$work" && mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
top=$(echo "$work"/unpacked/*/)
top=${top%/}
# The machine's i2cW.dll goes beside the DLL, as on a real machine; the rest stays as shipped.
cp "$i2cw" "$top/"
snapshot() { (cd "$top" && find . -printf '%y %p %s %T@\n' | sort && find . -type f -print0 |
              sort -z | xargs -0 sha256sum); }
before=$(snapshot)

wheels=("$top"/python/*.whl)
[ ${#wheels[@]} -eq 1 ] && [ -f "${wheels[0]}" ] || {
  echo "FAIL: the release's python folder holds no single wheel: ${wheels[*]}"; exit 1; }
venv="$work/venv"
/usr/bin/python3 -m venv "$venv"
# The docs' one install line, in the release folder; --isolated: no index, find-links or
# other setting from this machine's environment.
(cd "$top" && "$venv/bin/python" -m pip --isolated install --quiet --no-index --find-links python \
   zelh8w-bridge)
"$venv/bin/python" -m pip --isolated show zelh8w-bridge | sed -n '1,2p'
cd "$work"  # away from the source, so that only the installed copy can be imported
"$venv/bin/python" -W error::ResourceWarning -m unittest discover -s "$here" -p 'test_*.py'
"$venv/bin/python" "$here/e2e_wine.py" "$wine_run" "$top/h8cmd.exe" "$sim_tool"

after=$(snapshot)
if [ "$before" != "$after" ]; then
  echo "FAIL: installing and running the package changed the release folder:"
  diff <(echo "$before") <(echo "$after") | head -n 20
  exit 1
fi
echo "the release folder is as unpacked"
