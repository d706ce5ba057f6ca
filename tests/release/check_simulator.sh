#!/usr/bin/env bash
# The simulator flavour from the unpacked release alone: no i2cW.dll anywhere, the stand-in
# driver stopped for the run (started again at its end). h8cmd, its bridge and the release's
# C example read through simulator\ZELH8w.dll; its script from the default, ZELH8sim.txt and
# ZELH8SIM_SCRIPT (the variable wins); each kind of mistake refused with its words, in the
# flavour's debug line and in the doctor's failed line; its imports. With x64 (a 64-bit
# prefix), the C example built for x64 through the twin's layout in simulator\x64 too.
#   check_simulator.sh BUILD_DIR NAME WINE_RUN E2E_EXE DRIVER [x64]
set -uo pipefail
build=$(cd "$1" && pwd) name=$2 wine_run=$(realpath "$3") e2e=$4 driver=$5 x64=${6:-}
source "$build/release/package-settings.sh"
work="$build/simulator-test${x64:+-x64}"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$work" && mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$build/release-zip/$name.zip") || exit 1
top="$work/$name"
sim="$top/simulator"
found=$(find "$work" -iname i2cw.dll)
[ -z "$found" ] || fail "the unpacked release holds an i2cW.dll: $found"

"$wine_run" "$e2e" driver-stop || fail "the stand-in driver did not stop"
trap '"$wine_run" "$e2e" driver-start "$driver" >/dev/null' EXIT

"$source_dir/tests/dll/check_simulator_imports.sh" "$objdump" "$sim/ZELH8w.dll" \
  "$sim/x64/ZELH8w32/ZELH8w.dll" >/dev/null || fail "the simulator flavour's imports (above)"

# run WHAT COMMAND...: in the release's folder; its output (both streams) must be WHAT.
run() {
  local what=$1 out
  shift
  out=$(cd "$top" && "$@" 2>&1 | tr -d '\r')
  [ "$out" = "$what" ] || fail "$* said:
$out
expected:
$what"
}
# begins WHAT COMMAND...: its output must be one line that begins with WHAT.
begins() {
  local what=$1 out
  shift
  out=$(cd "$top" && "$@" 2>&1 | tr -d '\r')
  [ "${out#"$what"}" != "$out" ] && [ "$(wc -l <<<"$out")" -eq 1 ] || fail "$* said:
$out
expected a line that begins with:
$what"
}
# holds WHAT COMMAND...: its output must hold the line WHAT.
holds() {
  local what=$1 out
  shift
  out=$(cd "$top" && "$@" 2>&1 | tr -d '\r')
  grep -qxF -- "$what" <<<"$out" || fail "$* said:
$out
expected a line:
$what"
}

h8cmd=(./h8cmd.exe --dll 'simulator\ZELH8w.dll')
unset ZELH8SIM_SCRIPT
run $'ZELH8w.dll: loaded\nwarning: the simulator flavour: no hardware is used' \
  "$wine_run" "${h8cmd[@]}" status
# The default answers the first read.
run "aa bb cc (3 bytes)" "$wine_run" "${h8cmd[@]}" read 0x60 0x10
run "05 (1 byte)" "$wine_run" "${h8cmd[@]}" read 0x60 0x12
ZELH8SIM_SCRIPT=reply.21=0a0b run "0a 0b (2 bytes)" "$wine_run" "${h8cmd[@]}" read 0x60 0x21
# The bridge.
run '{"id":1,"ok":true,"data":[170,187,204],"length":3,"payload":"aabbcc"}' \
  bash -c "echo '{\"id\": 1, \"op\": \"read\", \"address\": 96, \"command\": 16}' |
           \"$wine_run\" ./h8cmd.exe --dll 'simulator\\ZELH8w.dll' serve"

# The release's C example, built by its head's line into the simulator's folder.
if i686-w64-mingw32-gcc -I "$top/include" "$top/docs/examples/client_runtime.c" \
     -o "$sim/client_runtime.exe" 2>"$work/build.log"; then
  run "reply to 0x10: aa bb cc (3 bytes)" "$wine_run" 'simulator\client_runtime.exe'
else
  fail "the C example did not build:"; cat "$work/build.log" >&2
fi

# The file beside the DLL, then the variable, whose items win.
printf '# the developer'"'"'s own\r\nreply.10=0102\r\n' >"$sim/ZELH8sim.txt"
run "01 02 (2 bytes)" "$wine_run" "${h8cmd[@]}" read 0x60 0x10
ZELH8SIM_SCRIPT=reply.10=05 run "05 (1 byte)" "$wine_run" "${h8cmd[@]}" read 0x60 0x10
ZELH8SIM_SCRIPT=clear begins "h8cmd: the send-then-read call answered 0" \
  "$wine_run" "${h8cmd[@]}" read 0x60 0x10
rm "$sim/ZELH8sim.txt"

# Each kind of mistake: the script (VARIABLE or FILE:content), then its words.
long=$(printf 'reply.10=aa%8181s' '' | tr ' ' ';')  # 8192 characters
mistakes=(
  'replay.10=aabbcc'
  'ZELH8SIM_SCRIPT, item 1 "replay.10=aabbcc": unknown item "replay.10"; expected one of clear, reply.CC, raw.CC, address, open_fail, open_hold_ms, send_fail, receive_fail, fail_result, send_hold_ms, bus_khz, send_stack_kib, status_before, status_after, wakes_needed, status_fail, fault_seed, fault_rate, fault_kinds, kill_rate, hold_rate, hold_ms, status_faults'
  'reply.10=01022'
  'ZELH8SIM_SCRIPT, item 1 "reply.10=01022": 5 hex digits, an odd number; expected pairs of hex digits'
  'reply.10=01 02'
  'ZELH8SIM_SCRIPT, item 1 "reply.10=01 02": '"' '"' at 3 is no hex digit; expected pairs of hex digits'
  'fault_seed=7;fault_kinds=flip,bend'
  'ZELH8SIM_SCRIPT, item 2 "fault_kinds=flip,bend": unknown fault kind "bend"; expected a list of send, receive, range, mismatch, flip, sumkept'
  "$long"
  'ZELH8SIM_SCRIPT: 8192 characters; expected a script of at most 8191'
  $'FILE:reply.10=aa\nsend_fail=x'
  'ZELH8sim.txt, item 2 "send_fail=x": expected a decimal number (0 to 4294967295)'
  "FILE:$long;;;;"
  'ZELH8sim.txt: 8196 characters; expected a script of at most 8191'
)
for ((i = 0; i < ${#mistakes[@]}; i += 2)); do
  script=${mistakes[i]} words=${mistakes[i + 1]}
  rm -f "$sim/ZELH8sim.txt"
  if [[ $script == FILE:* ]]; then
    printf '%s' "${script#FILE:}" >"$sim/ZELH8sim.txt"
    unset ZELH8SIM_SCRIPT
  else
    export ZELH8SIM_SCRIPT=$script
  fi
  holds "ZELH8w-sim: not loaded: the script is refused: $words" \
    "$wine_run" ./h8trace.exe "${h8cmd[@]}" status
  holds "ZELH8w.dll: not loaded" "$wine_run" "${h8cmd[@]}" status
  doctor=$(cd "$top" && "$wine_run" "${h8cmd[@]}" doctor 2>&1 | tr -d '\r')
  grep -qF -- "failed  load state: the simulator's script is refused ($words); hint: " \
    <<<"$doctor" || fail "the doctor on ${words%%:*}:
$doctor"
done
rm -f "$sim/ZELH8sim.txt"
unset ZELH8SIM_SCRIPT
# A script that is taken: the load line says that no hardware was opened.
holds "ok      load state: H8DLL_loaded answers 1 (the simulated controller took its script: no channel or device of the machine was opened)" \
  "$wine_run" "${h8cmd[@]}" doctor

if [ "$x64" = x64 ]; then
  # A 64-bit program beside the twin's layout over the flavour; its script file in
  # ZELH8w32, where the flavour is.
  if x86_64-w64-mingw32-gcc -I "$top/include" "$top/docs/examples/client_runtime.c" \
       -o "$sim/x64/client_runtime.exe" 2>"$work/build64.log"; then
    run "reply to 0x10: aa bb cc (3 bytes)" "$wine_run" 'simulator\x64\client_runtime.exe'
    printf 'reply.10=0102\n' >"$sim/x64/ZELH8w32/ZELH8sim.txt"
    run "reply to 0x10: 01 02 (2 bytes)" "$wine_run" 'simulator\x64\client_runtime.exe'
    ZELH8SIM_SCRIPT='reply.10=01 02' begins "H8DLL_loaded answered 0: not ready for commands" \
      "$wine_run" 'simulator\x64\client_runtime.exe'
    rm "$sim/x64/ZELH8w32/ZELH8sim.txt"
    doctor=$(cd "$top" && ZELH8SIM_SCRIPT=bogus "$wine_run" ./h8cmd.exe --dll \
               'simulator\x64\ZELH8w.dll' doctor 2>&1 | tr -d '\r')
    grep -qF "warning flavour: the simulator flavour: no hardware is used" <<<"$doctor" &&
      grep -qF "failed  load state: the simulator's script is refused (ZELH8SIM_SCRIPT, item 1 \"bogus\": unknown item" \
        <<<"$doctor" || fail "the doctor on the twin over the flavour:
$doctor"
  else
    fail "the x64 C example did not build:"; cat "$work/build64.log" >&2
  fi
fi
[ $status -eq 0 ] && echo "the simulator flavour from the unpacked release${x64:+ (x86 and x64)}: ok"
exit $status
