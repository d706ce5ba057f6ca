#!/usr/bin/env bash
# Lets go of the prefix for the test run that called this (CTest); when nothing else holds
# it (./x run in another terminal, say), stops the stand-in driver and the prefix's server.
#   stop.sh WINE_RUN E2E_EXE
exec "$1" --release "$PPID" "$2" driver-stop
