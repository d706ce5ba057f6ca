#!/usr/bin/env bash
# Holds the prefix for the test run that called this (CTest), then starts the stand-in
# driver; stop.sh lets go of it again.
#   start.sh WINE_RUN E2E_EXE DRIVER
"$1" --hold "$PPID" && exec "$1" "$2" driver-start "$3"
