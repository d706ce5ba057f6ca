#!/usr/bin/env bash
# Stops the stand-in driver, then the prefix's Wine server, whatever the first gave.
#   stop.sh WINE_RUN E2E_EXE
"$1" "$2" driver-stop
"$1" --stop
