#!/usr/bin/env bash
# The library's own code allocates nothing and throws nothing: none of its objects may
# refer to the heap or to the exception machinery.
#   check_no_allocation.sh ARCHIVE_OR_OBJECT... [--nm NM] [--underscore]
# NM: nm of the objects' target; --underscore for i386 Windows, whose C and C++ names carry
# one more leading underscore.
set -euo pipefail
nm=nm files=() strip=
while [ $# -gt 0 ]; do
  case $1 in
    --nm) nm=$2; shift 2 ;;
    --underscore) strip='s/^_//'; shift ;;
    *) files+=("$1"); shift ;;
  esac
done
archive=${files[0]}
forbidden='^(_Znw|_Zna|_ZdlPv|_ZdaPv|malloc$|calloc$|realloc$|free$|__cxa_throw$|__cxa_allocate_exception$|__cxa_begin_catch$|__gxx_personality)'
found=$("$nm" -u "${files[@]}" | awk '{print $NF}' | sed -e "${strip:-}" | grep -E "$forbidden" |
  sort -u || true)
if [ -n "$found" ]; then
  echo "FAIL: the library refers to: $found" >&2
  exit 1
fi
echo "no allocation or exception symbols in $(basename "$archive")"
