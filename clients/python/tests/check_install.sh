#!/usr/bin/env bash
# Installs the package as a user would, without network, into a scratch virtual
# environment over Debian's setuptools and wheel, then runs its tests with that
# environment's Python: against a stand-in bridge, and against the real one under Wine.
#   check_install.sh WORK_DIR WINE_RUN H8CMD_EXE SIM_TOOL_EXE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(cd "$1" && pwd) wine_run=$2 h8cmd=$3 sim_tool=$4
venv="$work/python-venv"
rm -rf "$venv" "$work/python-build"
/usr/bin/python3 -m venv --system-site-packages "$venv"
# A copy of the source: an in-tree build would leave its build/ and egg-info there.
mkdir -p "$work/python-build" && cp -r "$here/.." "$work/python-build/src"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation "$work/python-build/src"
"$venv/bin/pip" show zelh8w-bridge | sed -n '1,2p'
cd "$work"  # away from the source, so that only the installed copy can be imported
"$venv/bin/python" -W error::ResourceWarning -m unittest discover -s "$here" -p 'test_*.py'
"$venv/bin/python" "$here/e2e_wine.py" "$wine_run" "$h8cmd" "$sim_tool"
