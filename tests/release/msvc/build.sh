#!/usr/bin/env bash
# Builds client.c with the MSVC ABI against a package's lib/ZELH8w.lib and include/:
# clang for i686-pc-windows-msvc, lld-link, and import libraries for the two system DLLs
# made from small .def files by llvm-dlltool (-k: kernel32's stdcall names are imported
# without their @n).
#   build.sh PACKAGE_DIR OUT.exe CLANG LLD_LINK LLVM_DLLTOOL
set -euo pipefail
package=$1 out=$2 clang=$3 lld_link=$4 dlltool=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$out")/msvc-build
rm -rf "$work" && mkdir -p "$work"
"$dlltool" -m i386 -d "$here/msvcrt.def" -l "$work/msvcrt.lib"
"$dlltool" -m i386 -k -d "$here/kernel32.def" -l "$work/kernel32.lib"
"$clang" --target=i686-pc-windows-msvc -ffreestanding -Wall -Wextra -pedantic -Werror \
  -O2 -I "$package/include" -c "$here/client.c" -o "$work/client.obj"
"$lld_link" /nologo /subsystem:console /entry:mainCRTStartup /nodefaultlib /machine:x86 \
  "$work/client.obj" "$package/lib/ZELH8w.lib" "$work/msvcrt.lib" "$work/kernel32.lib" \
  /out:"$out"
