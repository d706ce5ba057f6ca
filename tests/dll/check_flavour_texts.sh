#!/usr/bin/env bash
# The diagnostic flavour's texts, read from the library's sources (kDiagnosticSource and
# the first piece of each Diagnose format), looked for in the bytes that a built DLL
# loads (its debug information left out, as the release ships it): a default or trace
# build ("absent") must hold none of them, the diagnostic build ("present") all, which
# also shows that the texts were found at all.
#   check_flavour_texts.sh OBJCOPY SOURCE_DIR[:SOURCE_DIR...] DLL absent|present
set -euo pipefail
objcopy=$1
IFS=: read -ra sources <<<"$2"
dll=$3
expect=$4
loaded=$(mktemp)
trap 'rm -f "$loaded"' EXIT
"$objcopy" --strip-debug "$dll" "$loaded"

lit='"\K(?:[^"\\]|\\.)*(?=")'
texts=$(
  {
    grep -rhozP "kDiagnosticSource\\[\\]\\s*=\\s*$lit" "${sources[@]}" --include='*.h'
    grep -rhozP "\\bDiagnose\\(\\s*$lit" "${sources[@]}" --include='*.cpp'
  } | tr '\0' '\n' | grep -v '^$' | sort -u
)
count=$(printf '%s\n' "$texts" | grep -c . || true)
# Fewer than this means the patterns above no longer match how the sources write them.
if [ "$count" -lt 10 ]; then
  echo "only $count diagnostic texts found in ${sources[*]}: check the patterns"
  exit 1
fi

status=0
while IFS= read -r text; do
  if grep -qaF -- "$text" "$loaded"; then
    [ "$expect" = present ] || { echo "FAIL: $dll holds \"$text\""; status=1; }
  else
    [ "$expect" = absent ] || { echo "FAIL: $dll lacks \"$text\""; status=1; }
  fi
done <<<"$texts"
[ $status -eq 0 ] && echo "$dll: all $count diagnostic texts $expect"
exit $status
