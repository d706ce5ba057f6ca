#!/usr/bin/env bash
# Another version than the tree's reaches every VERSIONINFO: the source copied with its
# project(VERSION) changed, the programs that carry the version built alone, and their
# resources read back with that version.
#   check_other_version.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$(cd "$1" && pwd) work=$2
# Parts unlike each other and unlike 1.0.0, so that a fixed or a swapped part shows.
other=2.34.567
rm -rf "$work" && mkdir -p "$work/source"
work=$(cd "$work" && pwd)
copy="$work/source" build="$work/build"
tar -C "$src" --exclude=./build --exclude=./dist -cf - . | tar -C "$copy" -xf -
sed -i -E "s/^(project\(ZELH8w VERSION )[0-9.]+/\1$other/" "$copy/CMakeLists.txt"
if ! grep -q "^project(ZELH8w VERSION $other " "$copy/CMakeLists.txt"; then
  echo "FAIL: no project(ZELH8w VERSION ...) line in CMakeLists.txt to change"
  exit 1
fi
if ! { cmake -S "$copy" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-i686.cmake" \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELH8W_WINE_TESTS=OFF >"$build.log" 2>&1 &&
       cmake --build "$build" -j6 --target zelh8w_versioned >>"$build.log" 2>&1; }; then
  echo "FAIL: the build of version $other failed; its log: $build.log"
  tail -n 20 "$build.log"
  exit 1
fi
source "$build/release/package-settings.sh"
mapfile -t files <"$build/release/versioned-files.txt"
echo "version $other, ${#files[@]} programs:"
"$python" "$copy/tests/release/pe_version.py" "$other" "${files[@]}"
