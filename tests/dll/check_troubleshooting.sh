#!/usr/bin/env bash
# Every message that h8cmd and its doctor can print for something gone wrong must be
# found in the troubleshooting section of each document given, so that the two cannot
# drift apart. The messages are taken from the sources, where they are written:
#   - the doctor's warning and failed headlines  (Verdict::kWarning, "..." / kFailed)
#   - h8cmd's failures, the fixed text of each    (Fail(options, kExit..., "kind", "...")
#   - serve's failure replies                      (Failure(reply, "kind", "..."))
#   - the texts that several of them share         (constexpr char k...Message[] = "...")
#   - the pointer that follows a bad command line  ("run 'h8cmd --help' for the usage")
# A message that starts with a variable part (a path) is checked from its first fixed
# text on. White space is compared folded, since a plain-text table wraps its lines.
#   check_troubleshooting.sh H8CMD_SOURCE_DIR DOCUMENT...
set -euo pipefail
sources=$1
shift

# The twin's layout names (#define ZELH8W_TWIN_... "...") that messages join into their
# literals, put back into them: "the " ZELH8W_TWIN_FOLDER " folder" reads as one literal.
header="$sources/../../x64/shared/twin_protocol.h"
joins=$(sed -n -E 's/^#define (ZELH8W_TWIN_[A-Z_]+) "([^"\\]*)"$/\1 \2/p' "$header" |
  while read -r macro value; do
    printf 's/"\\s*%s\\s*"/%s/g; s/\\b%s\\s*"/"%s/g; s/"\\s*%s\\b/%s"/g; ' \
      "$macro" "$value" "$macro" "$value" "$macro" "$value"
  done)
if [ -z "$joins" ]; then
  echo "no ZELH8W_TWIN_ names found in $header"
  exit 1
fi

# C string literal bodies, unescaped (\\ and \" only: the messages use no others).
literals() {
  cat "$sources"/*.cpp "$sources"/*.h | perl -0pe "$joins" | grep -ozP "$1" | tr '\0' '\n' |
    sed -e 's/\\"/"/g' -e 's/\\\\/\\/g'
}
lit='"\K(?:[^"\\]|\\.)*(?=")'   # a literal's body, from its opening quote
kind='"[a-z-]+",\s*'              # the JSON error word before a message
variable='(?:[\w.]+\s*\+\s*)?'     # a path or name that a message may start with
messages=$(
  {
    literals "Verdict::k(?:Warning|Failed),\\s*$lit"
    literals "Fail\\(\\s*options,\\s*k\\w+,\\s*$kind$variable$lit"
    literals "Failure\\([^,()]+(?:\\([^()]*\\))?,\\s*$kind$lit"
    literals "constexpr char k\\w+Message\\[\\]\\s*=\\s*$lit"
    literals "run 'h8cmd --help' for the usage"
  } | sed -e 's/^[[:space:](]*//' -e 's/[[:space:](]*$//' | grep -v '^$' | sort -u
)
count=$(printf '%s\n' "$messages" | grep -c . || true)
# Fewer than this means the patterns above no longer match how the sources write them.
if [ "$count" -lt 12 ]; then
  echo "only $count messages found in $sources: check the patterns"
  exit 1
fi

fold() { tr -s '[:space:]' ' '; }
status=0
for document in "$@"; do
  # From the heading "Troubleshooting" (Markdown "## ..." or a plain line) to the next
  # heading of the document: "## ..." or a line underlined with = or -.
  section=$(awk '
    /^(## )?Troubleshooting[[:space:]]*$/ { on = 1; fresh = 1; next }
    !on { next }
    fresh && /^(=+|-+)[[:space:]]*$/ { fresh = 0; next }
    { fresh = 0 }
    /^## / { exit }
    /^(=+|-+)[[:space:]]*$/ { held = ""; exit }
    { if (started) print held; held = $0; started = 1 }
    END { if (started) print held }' "$document" | tr -d '\r' | fold)
  if [ -z "$section" ]; then
    echo "$document: no Troubleshooting section"
    status=1
    continue
  fi
  while IFS= read -r message; do
    folded=$(printf '%s' "$message" | fold)
    if [[ "$section" != *"$folded"* ]]; then
      echo "$document: the troubleshooting table lacks: $message"
      status=1
    fi
  done <<<"$messages"
done
[ $status -eq 0 ] && echo "all $count messages are in the troubleshooting tables of: $*"
exit $status
