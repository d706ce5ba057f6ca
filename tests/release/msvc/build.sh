#!/usr/bin/env bash
# Builds client.c with the MSVC ABI against a package's import library and include/:
# clang for i686- or x86_64-pc-windows-msvc, lld-link, and import libraries for the two
# system DLLs made from small .def files by llvm-dlltool. On x86 -k: kernel32's stdcall
# names are imported without their @n; x64 has one calling convention and no @n at all.
#   build.sh PACKAGE_DIR OUT.exe CLANG LLD_LINK LLVM_DLLTOOL [x86|x64]
# (x64: the twin's import library, PACKAGE_DIR/x64/lib/ZELH8w.lib)
set -euo pipefail
package=$1 out=$2 clang=$3 lld_link=$4 dlltool=$5 machine=${6:-x86}
here=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$out")/msvc-build-$machine
rm -rf "$work" && mkdir -p "$work"
if [ "$machine" = x64 ]; then
  target=x86_64-pc-windows-msvc lib_machine=i386:x86-64 import_lib=$package/x64/lib/ZELH8w.lib
  sed 's/@[0-9]*$//' "$here/kernel32.def" > "$work/kernel32.def"
  "$dlltool" -m $lib_machine -d "$work/kernel32.def" -l "$work/kernel32.lib"
else
  target=i686-pc-windows-msvc lib_machine=i386 import_lib=$package/lib/ZELH8w.lib
  "$dlltool" -m $lib_machine -k -d "$here/kernel32.def" -l "$work/kernel32.lib"
fi
"$dlltool" -m $lib_machine -d "$here/msvcrt.def" -l "$work/msvcrt.lib"
"$clang" --target=$target -ffreestanding -Wall -Wextra -pedantic -Werror \
  -O2 -I "$package/include" -c "$here/client.c" -o "$work/client.obj"
"$lld_link" /nologo /subsystem:console /entry:mainCRTStartup /nodefaultlib /machine:$machine \
  "$work/client.obj" "$import_lib" "$work/msvcrt.lib" "$work/kernel32.lib" /out:"$out"
