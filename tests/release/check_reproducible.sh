#!/usr/bin/env bash
# Reproducible bytes: the tree built and packaged twice, from two copies of the source in
# different folders, into build folders of different depth, seconds apart, must give
# byte-identical DLLs (the 64-bit twin's too), tools, the Python wheel, the managed API and
# the NuGet package, zips and SHA256SUMS. Both use the .NET SDK that ./x setup unpacked
# beside the first (the copy has no build folder).
#   check_reproducible.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$(cd "$1" && pwd) work=$2
rm -rf "$work" && mkdir -p "$work"
work=$(cd "$work" && pwd)
copy="$work/elsewhere/a/copy-of-the-source"
mkdir -p "$copy"
tar -C "$src" --exclude=./build --exclude=./dist -cf - . | tar -C "$copy" -xf -

build() { # SOURCE BUILD_DIR OUT_DIR
  mkdir -p "$(dirname "$2")"
  cmake -S "$1" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$1/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELH8W_WINE_TESTS=OFF \
    -DZELH8W_DOTNET_DIR="$src/build/dotnet" >"$2.log" 2>&1 &&
  cmake --build "$2" -j6 >>"$2.log" 2>&1 &&
  cmake -DSETTINGS="$2/release/package-settings.cmake" -DOUT_DIR="$3" \
    -P "$1/cmake/make_package.cmake" >>"$2.log" 2>&1 ||
  { echo "FAIL: the build in $2 failed; its log: $2.log"; tail -n 20 "$2.log"; exit 1; }
}
build "$src" "$work/one" "$work/one-dist"
sleep 2
build "$copy" "$work/elsewhere/second/build-folder" "$work/two-dist"
two="$work/elsewhere/second/build-folder"

source "$work/one/release/package-settings.sh"
status=0
same() { # FILE_A FILE_B
  if cmp -s "$1" "$2"; then
    echo "same: ${1#$work/}"
  else
    echo "FAIL: ${1#$work/} and ${2#$work/} differ"; status=1
  fi
}
# The build's own files, as they are linked; the package holds them stripped and signed.
files="bin/h8cmd.exe bin/h8trace.exe release/ZELH8w.lib libZELH8w.dll.a
       python/zelh8w_bridge-$version-py3-none-any.whl"
for f in $dll_flavours; do files="$files bin/$f"; done
# The x86-64 tree of the twin, when this machine builds it.
[ -n "$x64_files" ] && files="$files bin/x64/ZELH8w.dll bin/x64/ZELH8w32/ZELH8w32host.exe
  bin/x64/diagnostic/ZELH8w.dll
  release/x64/ZELH8w.lib x86_64-twin/lib/libZELH8w.dll.a"
[ -n "$nupkg" ] && files="$files dotnet/ZELH8w.Net.dll dotnet/ZELH8w.Net.xml"
for p in $files; do
  same "$work/one/$p" "$two/$p"
done
for f in "$name.zip" "$name-symbols.zip" SHA256SUMS $nupkg; do
  same "$work/one-dist/$f" "$work/two-dist/$f"
done
exit $status
