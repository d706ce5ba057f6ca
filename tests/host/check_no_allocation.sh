#!/usr/bin/env bash
# The library's own code allocates nothing and throws nothing: none of its objects may
# refer to the heap or to the exception machinery.
#   check_no_allocation.sh ARCHIVE_OR_OBJECT... [--nm NM]   (NM: nm of the objects' target)
set -euo pipefail
nm=nm files=()
while [ $# -gt 0 ]; do
  case $1 in
    --nm) nm=$2; shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
archive=${files[0]}
forbidden='^(_Znw|_Zna|_ZdlPv|_ZdaPv|malloc$|calloc$|realloc$|free$|__cxa_throw$|__cxa_allocate_exception$|__cxa_begin_catch$|__gxx_personality)'
found=$("$nm" -u "${files[@]}" | awk '{print $NF}' | grep -E "$forbidden" | sort -u || true)
if [ -n "$found" ]; then
  echo "FAIL: the library refers to: $found" >&2
  exit 1
fi
echo "no allocation or exception symbols in $(basename "$archive")"
